// The opener's scopes: which URLs and paths a command call may open, and with which
// application. A scope is a deny list and an allow list of entries, each a JSON object
// `{"url": glob, "app"?: ...}` or `{"path": glob, "app"?: ...}`.
#pragma once

#include <functional>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include <nlohmann/json.hpp>

#include "os/user_directories.h"
#include "support/result.h"

namespace dovra {

// The `app` member of an entry: which application a request may name.
struct ApplicationRule {
  enum class Kind { NoApplication, Any, None, Named };
  Kind kind = Kind::NoApplication;
  std::string name;  // Named only

  bool accepts(std::optional<std::string_view> application) const;
};

struct ScopeEntry {
  enum class Kind { Url, Path };
  Kind kind = Kind::Url;
  std::string pattern;
  ApplicationRule application;
};

// Reads one entry; fails on an object that is neither form or an `app` of another type.
Result<ScopeEntry> parseScopeEntry(const nlohmann::json& entry);

// A call's scope as written: the union of its grants' scopes and the service's global one.
struct OpenerScope {
  std::vector<nlohmann::json> allow;
  std::vector<nlohmann::json> deny;
};

// Whether the scope lets `url` be opened with `application` (deny wins over allow; empty
// lists allow nothing). URL patterns match the whole URL text, case-sensitively, with `*`
// crossing `/`. Fails on a malformed entry or pattern.
Result<bool> urlAllowed(const OpenerScope& scope, std::string_view url,
                        std::optional<std::string_view> application);

// Resolves a path variable such as "$HOME" to its folder; nullopt when it has none.
using PathVariableResolver = std::function<std::optional<std::string>(std::string_view name)>;

struct PathMatchOptions {
  bool requireLiteralLeadingDot = true;
  PathVariableResolver resolveVariable;
};

// Whether the scope lets `path` be opened with `application`. The path is resolved first
// (a symbolic link to its target, an existing path made canonical) and normalized; path
// patterns match it whole, case-insensitively, without `*` and `?` crossing `/`.
Result<bool> pathAllowed(const OpenerScope& scope, std::string_view path,
                         std::optional<std::string_view> application,
                         const PathMatchOptions& options);

// Drops repeated separators, inner "." components and a trailing separator ("/a//./b/" is
// "/a/b"); ".." is kept as written.
std::string normalizeComponents(std::string_view path);

// Resolves a requested path for matching; nullopt when the link cannot be read or the
// path not made canonical.
std::optional<std::string> resolvePathForMatching(std::string_view path);

// The default path variables: $HOME, $TEMP and the application's own folders
// ($APPDATA, $APPLOCALDATA, $APPCONFIG, $APPCACHE, $APPLOG) for `identifier`, the same
// folders the path commands name.
PathVariableResolver standardPathVariables(std::string identifier,
                                           EnvironmentLookup environment = processEnvironment);

}  // namespace dovra
