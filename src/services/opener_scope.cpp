/*
 * Decides whether a URL or a path may be opened with a given application, from allow and deny
 * entries kept as JSON. Each query parses both lists again, compiles the patterns it needs and
 * matches them; nothing is cached between queries. Deny entries are matched first and win, and
 * with no matching allow entry the answer is false. A malformed entry is an error, distinct from a
 * plain refusal. Paths are resolved through the file system and normalized like the patterns
 * before the two are compared.
 */
#include "services/opener_scope.h"

#include <filesystem>
#include <system_error>

#include "url/glob.h"

namespace dovra {
namespace {

namespace fs = std::filesystem;

// Without `app` the entry gets the default-constructed rule; true accepts any choice of
// application, false accepts none, and a text names one. Other types, null included, are errors.
Result<ApplicationRule> parseApplicationRule(const nlohmann::json& entry) {
  auto app = entry.find("app");
  if (app == entry.end()) return ApplicationRule{};
  if (app->is_boolean())
    return ApplicationRule{
        app->get<bool>() ? ApplicationRule::Kind::Any : ApplicationRule::Kind::None, {}};
  if (app->is_string())
    return ApplicationRule{ApplicationRule::Kind::Named, app->get<std::string>()};
  return fail("invalid `app` in opener scope entry " + entry.dump() +
              ": expected a boolean or an application name");
}

struct ParsedScope {
  std::vector<ScopeEntry> allow;
  std::vector<ScopeEntry> deny;
};

Result<std::vector<ScopeEntry>> parseEntries(const std::vector<nlohmann::json>& entries) {
  std::vector<ScopeEntry> out;
  out.reserve(entries.size());
  for (const auto& entry : entries) {
    auto parsed = parseScopeEntry(entry);
    if (!parsed) return fail(parsed.error());
    out.push_back(std::move(parsed).value());
  }
  return out;
}

// Both lists are parsed in full before either is used, so one malformed entry fails the query even
// if it has no bearing on the target.
Result<ParsedScope> parseScope(const OpenerScope& scope) {
  auto allow = parseEntries(scope.allow);
  if (!allow) return fail(allow.error());
  auto deny = parseEntries(scope.deny);
  if (!deny) return fail(deny.error());
  return ParsedScope{std::move(allow).value(), std::move(deny).value()};
}

Result<url::Glob> compilePattern(const std::string& pattern, url::GlobOptions options) {
  auto glob = url::Glob::compile(pattern, options);
  if (!glob) return fail("invalid opener scope pattern `" + pattern + "`: " + glob.error());
  return std::move(glob).value();
}

// Any URL entry of `entries` that matches the URL and accepts the application.
Result<bool> anyUrlEntryMatches(const std::vector<ScopeEntry>& entries, std::string_view url,
                                std::optional<std::string_view> application) {
  for (const auto& entry : entries) {
    if (entry.kind != ScopeEntry::Kind::Url) continue;
    auto glob = compilePattern(entry.pattern, {});
    if (!glob) return fail(glob.error());
    // Pattern and application must both fit the same entry. This holds for deny entries too: one
    // that names an application blocks the URL for that application only.
    if (glob->matches(url) && entry.application.accepts(application)) return true;
  }
  return false;
}

// The compiled path patterns of the path entries; a pattern whose leading variable has no
// folder is left out.
Result<std::vector<url::Glob>> pathPatterns(const std::vector<ScopeEntry>& entries,
                                            const PathMatchOptions& options) {
  url::GlobOptions globOptions;
  globOptions.caseInsensitive = true;
  globOptions.literalSeparator = true;
  globOptions.requireLiteralLeadingDot = options.requireLiteralLeadingDot;
  std::vector<url::Glob> out;
  for (const auto& entry : entries) {
    if (entry.kind != ScopeEntry::Kind::Path) continue;
    std::string pattern = entry.pattern;
    if (pattern.starts_with('$')) {
      auto slash = pattern.find('/');
      std::string_view name = std::string_view(pattern).substr(0, slash);
      auto folder = options.resolveVariable ? options.resolveVariable(name) : std::nullopt;
      if (!folder) continue;
      pattern = *folder + (slash == std::string::npos ? "" : pattern.substr(slash));
    }
    // Normalized after the substitution, because a folder ending in a slash would otherwise leave
    // a double one: "/tmp/" and "/x" join to "/tmp//x", which becomes "/tmp/x".
    auto glob = compilePattern(normalizeComponents(pattern), globOptions);
    if (!glob) return fail(glob.error());
    out.push_back(std::move(glob).value());
  }
  return out;
}

bool anyMatches(const std::vector<url::Glob>& globs, std::string_view text) {
  for (const auto& glob : globs) {
    if (glob.matches(text)) return true;
  }
  return false;
}

}  // namespace

bool ApplicationRule::accepts(std::optional<std::string_view> application) const {
  switch (kind) {
    case Kind::NoApplication:
      return !application;
    case Kind::Any:
      return true;
    case Kind::None:
      return false;
    case Kind::Named:
      // The comparison is exact, including case, and a request without an application does not
      // satisfy a named rule.
      return application && *application == name;
  }
  return false;
}

Result<ScopeEntry> parseScopeEntry(const nlohmann::json& entry) {
  if (entry.is_object()) {
    // `url` is tried first, so an entry with both texts is a URL entry; a `url` that is not a text
    // is passed over in favour of `path`.
    for (auto [member, kind] :
         {std::pair{"url", ScopeEntry::Kind::Url}, std::pair{"path", ScopeEntry::Kind::Path}}) {
      auto value = entry.find(member);
      if (value == entry.end() || !value->is_string()) continue;
      auto rule = parseApplicationRule(entry);
      if (!rule) return fail(rule.error());
      return ScopeEntry{kind, value->get<std::string>(), std::move(rule).value()};
    }
  }
  return fail("invalid opener scope entry " + entry.dump() +
              ": expected an object with a `url` or a `path` text");
}

Result<bool> urlAllowed(const OpenerScope& scope, std::string_view url,
                        std::optional<std::string_view> application) {
  auto parsed = parseScope(scope);
  if (!parsed) return fail(parsed.error());
  auto denied = anyUrlEntryMatches(parsed->deny, url, application);
  if (!denied) return fail(denied.error());
  if (*denied) return false;
  return anyUrlEntryMatches(parsed->allow, url, application);
}

Result<bool> pathAllowed(const OpenerScope& scope, std::string_view path,
                         std::optional<std::string_view> application,
                         const PathMatchOptions& options) {
  auto parsed = parseScope(scope);
  if (!parsed) return fail(parsed.error());
  auto deny = pathPatterns(parsed->deny, options);
  if (!deny) return fail(deny.error());
  auto allow = pathPatterns(parsed->allow, options);
  if (!allow) return fail(allow.error());

  // Both lists are compiled by now, so a bad pattern is reported whatever the path. A path that
  // cannot be resolved is refused without an error.
  auto resolved = resolvePathForMatching(path);
  if (!resolved) return false;
  if (anyMatches(*deny, *resolved) || !anyMatches(*allow, *resolved)) return false;
  for (const auto& entry : parsed->allow) {
    if (entry.kind == ScopeEntry::Kind::Path && entry.application.accepts(application)) return true;
  }
  return false;
}

// Drops empty and "." components, so "/a//./b/" becomes "/a/b", but keeps ".." as it stands. An
// empty path becomes "." and "/" stays "/".
std::string normalizeComponents(std::string_view path) {
  std::string out;
  bool absolute = path.starts_with('/');
  if (absolute) out = "/";
  std::size_t start = 0;
  while (start <= path.size()) {
    auto end = path.find('/', start);
    if (end == std::string_view::npos) end = path.size();
    std::string_view component = path.substr(start, end - start);
    // A leading "." of a relative path stays: "./a" names the current directory's "a".
    bool keep =
        !component.empty() && (component != "." || (!absolute && out.empty() && start == 0));
    if (keep) {
      if (!out.empty() && out.back() != '/') out += '/';
      out += component;
    }
    start = end + 1;
  }
  return out.empty() ? "." : out;
}

std::optional<std::string> resolvePathForMatching(std::string_view path) {
  std::error_code error;
  fs::path resolved{std::string(path)};
  // symlink_status does not follow the link, so a link whose target is missing is recognized as
  // well and is judged by its target instead of its own name.
  if (fs::is_symlink(fs::symlink_status(resolved, error))) {
    fs::path target = fs::read_symlink(resolved, error);
    if (error) return std::nullopt;
    // A relative target counts from the link's own folder: "/a/link" pointing to "b" gives "/a/b".
    resolved = target.is_absolute() ? target : resolved.parent_path() / target;
  }
  bool exists = fs::exists(resolved, error);
  if (error) return std::nullopt;
  // canonical needs an existing path; it follows the remaining links and removes "..". A missing
  // path is not an error and is only normalized.
  if (exists) {
    resolved = fs::canonical(resolved, error);
    if (error) return std::nullopt;
  }
  return normalizeComponents(resolved.string());
}

PathVariableResolver standardPathVariables(std::string identifier, EnvironmentLookup environment) {
  return [identifier = std::move(identifier), environment = std::move(environment)](
             std::string_view name) -> std::optional<std::string> {
    // Answered before the user's directories are looked up, so it works even when those cannot be
    // determined.
    if (name == "$TEMP") return environment("TMPDIR").value_or("/tmp");
    auto user = userDirectories(environment);
    if (!user) return std::nullopt;
    if (name == "$HOME") return user->home;
    if (name == "$APPDATA" || name == "$APPLOCALDATA") return user->appData(identifier);
    if (name == "$APPCONFIG") return user->appConfig(identifier);
    if (name == "$APPCACHE") return user->appCache(identifier);
    if (name == "$APPLOG") return user->appLog(identifier);
    // An unknown name yields no folder, and pathPatterns then leaves the pattern out.
    return std::nullopt;
  };
}

}  // namespace dovra
