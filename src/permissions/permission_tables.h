// The compiled-in command permissions: which commands may run, from which window and
// web view, for which origin. Built once at start-up and read-only afterwards, so checks
// need no lock.
#pragma once

#include <array>
#include <cstdint>
#include <functional>
#include <map>
#include <optional>
#include <string>
#include <string_view>
#include <unordered_map>
#include <vector>

#include <nlohmann/json.hpp>

#include "permissions/custom_schemes.h"
#include "permissions/remote_pattern.h"
#include "url/glob.h"
#include "url/url.h"

namespace dovra {

// Which origin a grant requires: `local`, or `remote` with a URL pattern.
struct GrantContext {
  std::optional<RemoteUrlPattern> remote;

  static GrantContext local() { return {}; }
  static GrantContext remoteMatching(std::string patternSource) {
    return GrantContext{RemoteUrlPattern(std::move(patternSource))};
  }
  bool isLocal() const { return !remote.has_value(); }
};

// One way in which a command may be reached.
struct CommandGrant {
  std::optional<uint64_t> scopeId;
  std::vector<url::Glob> windowPatterns;
  std::vector<url::Glob> webviewPatterns;
  GrantContext context;
};

// A scope: values a command may (allow) or must not (deny) act on.
struct CommandScope {
  std::vector<nlohmann::json> allow;
  std::vector<nlohmann::json> deny;
};

using GrantTable = std::map<std::string, std::vector<CommandGrant>, std::less<>>;

struct PermissionTables {
  GrantTable allowedCommands;  // ordered by name; every entry has at least one grant
  GrantTable deniedCommands;
  std::map<uint64_t, CommandScope> commandScopes;
  std::map<std::string, CommandScope, std::less<>> globalScopes;
  bool appManifestPresent = false;

  PermissionTables() = default;
  PermissionTables(const PermissionTables& other);
  PermissionTables& operator=(const PermissionTables& other);
  PermissionTables(PermissionTables&&) = default;
  PermissionTables& operator=(PermissionTables&&) = default;

  // Hashes the allowed commands' names for lookups in one probe. Call again after
  // changing `allowedCommands`; until the first call, lookups search the map itself.
  void index();
  // The grants of an allowed command, or null.
  const std::vector<CommandGrant>* allowedGrants(std::string_view command) const;

 private:
  // Keys point into `allowedCommands`' nodes, which a move keeps; a copy re-indexes.
  std::unordered_map<std::string_view, const std::vector<CommandGrant>*> allowedIndex_;
};

// The calling page's origin: `local`, or `remote` with the page's URL.
struct PageOrigin {
  const url::Url* remoteUrl = nullptr;  // null for a local page; points into the caller's data

  static PageOrigin local() { return {}; }
  static PageOrigin remote(const url::Url& pageUrl) { return PageOrigin{&pageUrl}; }
  bool isLocal() const { return remoteUrl == nullptr; }
};

// The grants that allowed a call, in table order. Holds a few inline to keep the check
// free of allocations.
class MatchedGrants {
 public:
  void add(const CommandGrant& grant);
  size_t size() const { return size_; }
  bool empty() const { return size_ == 0; }
  const CommandGrant& operator[](size_t i) const {
    return i < inline_.size() ? *inline_[i] : *overflow_[i - inline_.size()];
  }

 private:
  std::array<const CommandGrant*, 4> inline_{};
  std::vector<const CommandGrant*> overflow_;
  size_t size_ = 0;
};

// What origin classification compares a page URL against.
struct OriginRules {
  url::Url frontEndUrl;
  // The shell's own page-protocol origin (for pages served from inside the program).
  std::string pageProtocolScheme = "shell";
  std::string pageProtocolDomain = "localhost";
  const CustomSchemeRegistry* customSchemes = nullptr;
};

// The compiled-in tables for the hosted application at `frontEndUrl`.
PermissionTables buildPermissionTables(const url::Url& frontEndUrl);

// `local` for the shell's own page protocol, for pages on the scheme, host and port of the
// front-end URL, and for the shell's custom schemes; `remote` otherwise.
PageOrigin classifyOrigin(const url::Url& pageUrl, const OriginRules& rules);

// The grants that let `command` run from this window, web view and origin, or nothing
// when the call is refused.
std::optional<MatchedGrants> resolveCommandAccess(const PermissionTables& tables,
                                                  std::string_view command,
                                                  std::string_view windowLabel,
                                                  std::string_view webviewLabel,
                                                  const PageOrigin& origin);

inline bool hasAppManifest(const PermissionTables& tables) { return tables.appManifestPresent; }

}  // namespace dovra
