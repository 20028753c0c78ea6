/*
 * Builds one complete set of components by layering three sources, each overwriting the one
 * before: the defaults, the parts inherited from the base URL, and the init's own members. The
 * protocol is settled before the hostname, port and pathname, because their canonicalizers are
 * chosen by it. A pattern keeps the init's text and escapes what comes from the base; a URL input
 * sends each member through its canonicalizer. The first member that fails ends the whole call
 * with its error.
 */
#include "url/url_pattern_init.h"

#include <string>
#include <string_view>

#include "url/url.h"
#include "url/url_pattern_canonicalize.h"
#include "url/url_pattern_text.h"

namespace dovra::url::pattern {
namespace {

// A part of the base URL becomes literal text of a pattern.
std::string fromBase(std::string_view value, InitKind kind) {
  // Unescaped, a "*" in a base path would turn into a wildcard of the pattern.
  return kind == InitKind::Pattern ? escapePatternString(value) : std::string(value);
}

std::string_view withoutPrefix(std::string_view value, char prefix) {
  if (!value.empty() && value.front() == prefix) value.remove_prefix(1);
  return value;
}

std::string_view withoutSuffix(std::string_view value, char suffix) {
  if (!value.empty() && value.back() == suffix) value.remove_suffix(1);
  return value;
}

// Whether a pathname stands on its own rather than being relative to the base URL's path.
bool isAbsolutePathname(std::string_view pathname, InitKind kind) {
  if (pathname.empty()) return false;
  if (pathname[0] == '/') return true;
  // Only a pattern can write its leading slash as "\/" or "{/"; in a URL input those characters
  // are ordinary text. The size check guards the read of the second character.
  if (kind == InitKind::Url || pathname.size() < 2) return false;
  return (pathname[0] == '\\' || pathname[0] == '{') && pathname[1] == '/';
}

// Runs a canonicalizer for URL inputs; a pattern keeps its text.
template <typename Canonicalize>
Result<std::string> componentValue(std::string_view value, InitKind kind,
                                   Canonicalize canonicalize) {
  if (kind == InitKind::Pattern) return std::string(value);
  return canonicalize(value);
}

// On failure the member keeps its earlier value and only the error travels on.
Status assign(std::optional<std::string>& member, Result<std::string> value) {
  if (!value) return fail(value.error());
  member = std::move(*value);
  return {};
}

struct Presence {
  const UrlPatternInit& init;
  // Whether none of the given members of the init are present.
  template <typename... Members>
  bool none(Members... members) const {
    return (!(init.*members).has_value() && ...);
  }
};

void applyBaseUrl(const UrlPatternInit& init, InitKind kind, const Url& base,
                  UrlPatternInit& result) {
  using I = UrlPatternInit;
  const Presence absent{init};
  if (!init.protocol) result.protocol = fromBase(base.scheme(), kind);
  // A pattern does not inherit credentials: they match only where written.
  if (kind != InitKind::Pattern &&
      absent.none(&I::protocol, &I::hostname, &I::port, &I::username)) {
    result.username = fromBase(base.username(), kind);
  }
  if (kind != InitKind::Pattern &&
      absent.none(&I::protocol, &I::hostname, &I::port, &I::username, &I::password)) {
    result.password = fromBase(base.password(), kind);
  }
  if (absent.none(&I::protocol, &I::hostname)) result.hostname = fromBase(base.hostname(), kind);
  if (absent.none(&I::protocol, &I::hostname, &I::port)) {
    const auto port = base.portNumber();
    // A base without a port number yields an empty string, not an absent member, so it replaces a
    // default port.
    result.port = port ? std::to_string(*port) : std::string();
  }
  if (absent.none(&I::protocol, &I::hostname, &I::port, &I::pathname)) {
    result.pathname = fromBase(base.pathname(), kind);
  }
  if (absent.none(&I::protocol, &I::hostname, &I::port, &I::pathname, &I::search)) {
    // A missing query also counts as empty text, which overrides the default; the fragment below
    // works the same way.
    result.search = fromBase(base.query().value_or(""), kind);
  }
  if (absent.none(&I::protocol, &I::hostname, &I::port, &I::pathname, &I::search, &I::hash)) {
    result.hash = fromBase(base.fragment().value_or(""), kind);
  }
}

}  // namespace

Result<UrlPatternInit> processInit(const UrlPatternInit& init, InitKind kind,
                                   const UrlPatternInit& defaults) {
  UrlPatternInit result = defaults;
  // The base URL is used up here, so one carried in by the defaults must not show in the result.
  result.baseURL.reset();
  std::optional<Url> base;
  if (init.baseURL) {
    auto parsed = Url::parse(*init.baseURL);
    if (!parsed) return fail("invalid base URL \"" + *init.baseURL + "\"");
    // Kept beyond this block because a relative pathname is resolved against it further down.
    base = std::move(*parsed);
    applyBaseUrl(init, kind, *base, result);
  }
  if (init.protocol) {
    const std::string_view protocol = withoutSuffix(*init.protocol, ':');
    if (Status s = assign(result.protocol, componentValue(protocol, kind, canonicalProtocol)); !s) {
      return fail(s.error());
    }
  }
  if (init.username) {
    if (Status s = assign(result.username, componentValue(*init.username, kind, canonicalUsername));
        !s) {
      return fail(s.error());
    }
  }
  if (init.password) {
    if (Status s = assign(result.password, componentValue(*init.password, kind, canonicalPassword));
        !s) {
      return fail(s.error());
    }
  }
  // Read only after the init's protocol is stored, so it holds the final value, whether that came
  // from the init, the base or the defaults.
  const std::string protocol = result.protocol.value_or("");
  if (init.hostname) {
    auto hostname = componentValue(*init.hostname, kind, [&](std::string_view value) {
      return canonicalHostnameFor(value, protocol);
    });
    if (Status s = assign(result.hostname, std::move(hostname)); !s) return fail(s.error());
  }
  if (init.port) {
    auto port = componentValue(*init.port, kind, [&](std::string_view value) {
      return canonicalPortFor(value, protocol);
    });
    if (Status s = assign(result.port, std::move(port)); !s) return fail(s.error());
  }
  if (init.pathname) {
    std::string pathname = *init.pathname;
    // An opaque base path has no segments to resolve against, so the pathname is then left as
    // written. An empty pathname counts as relative: with base path "/a/b" it becomes "/a/", and
    // "c" becomes "/a/c".
    if (base && !base->hasOpaquePath() && !isAbsolutePathname(pathname, kind)) {
      // Relative to the base URL's path: replace what follows its last "/".
      const std::string basePath = fromBase(base->pathname(), kind);
      const size_t slash = basePath.rfind('/');
      if (slash != std::string::npos) pathname = basePath.substr(0, slash + 1) + pathname;
    }
    // An unknown protocol is treated like a special one, so the pathname is canonicalized as a
    // slash-separated path.
    const bool hierarchical = protocol.empty() || isSpecialScheme(protocol);
    auto canonical = componentValue(pathname, kind, [&](std::string_view value) {
      return hierarchical ? canonicalPathname(value) : canonicalOpaquePathname(value);
    });
    if (Status s = assign(result.pathname, std::move(canonical)); !s) return fail(s.error());
  }
  if (init.search) {
    const std::string_view search = withoutPrefix(*init.search, '?');
    if (Status s = assign(result.search, componentValue(search, kind, canonicalSearch)); !s) {
      return fail(s.error());
    }
  }
  if (init.hash) {
    const std::string_view hash = withoutPrefix(*init.hash, '#');
    if (Status s = assign(result.hash, componentValue(hash, kind, canonicalHash)); !s) {
      return fail(s.error());
    }
  }
  return result;
}

}  // namespace dovra::url::pattern
