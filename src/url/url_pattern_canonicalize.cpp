/*
 * Brings literal pieces of URL components into canonical form by handing them to the URL parser's
 * own routines, then words most failures by component. Empty text comes back empty without
 * reaching the parser, except that username and password hand on every value. Hostnames go through
 * the parser's hostname state on a throwaway record, while bracketed IPv6 text only passes a
 * character filter. No state is kept between calls.
 */
#include "url/url_pattern_canonicalize.h"

#include "url/url.h"

namespace dovra::url::pattern {
namespace {

// The URL parser's canonicalizers fail with its own wording; a pattern reports which
// component the text was meant for.
template <typename T>
Result<std::string> orComponentError(Result<T> result, const char* component,
                                     std::string_view value) {
  // The value is moved out and converted, so T can be any type a std::string can be built from. A
  // failure takes the form: invalid port "...": followed by the parser's reason.
  if (result) return std::string(std::move(*result));
  return fail("invalid " + std::string(component) + " \"" + std::string(value) +
              "\": " + result.error());
}

// A hostname is read as the host of "https://dummy.invalid/" (or of a URL of the given
// protocol), so that without a protocol a domain gets IDNA processing like any web host.
Result<std::string> hostnameOnDummyUrl(std::string_view value,
                                       std::optional<std::string_view> protocol) {
  // Returning here keeps the placeholder host set below from ever coming back for empty text.
  if (value.empty()) return std::string();
  UrlRecord dummy;
  dummy.scheme = protocol ? std::string(*protocol) : "https";
  dummy.hostKind = HostKind::Domain;
  dummy.host = "dummy.invalid";
  dummy.path = "/";
  // The parser writes into the record, so the result is read back from dummy.host.
  if (!parseWithStateOverride(value, dummy, ParserState::Hostname)) {
    return fail("invalid hostname \"" + std::string(value) + "\"");
  }
  return std::move(dummy.host);
}

}  // namespace

Result<std::string> canonicalProtocol(std::string_view value) {
  if (value.empty()) return std::string();
  return orComponentError(url::canonicalizeProtocol(value), "protocol", value);
}

Result<std::string> canonicalUsername(std::string_view value) {
  return url::canonicalizeUsername(value);
}

Result<std::string> canonicalPassword(std::string_view value) {
  return url::canonicalizePassword(value);
}

Result<std::string> canonicalHostname(std::string_view value) {
  return hostnameOnDummyUrl(value, std::nullopt);
}

Result<std::string> canonicalHostnameFor(std::string_view value, std::string_view protocol) {
  std::optional<std::string_view> knownProtocol;
  // Empty becomes nullopt, which selects the https default; handing the empty string on would set
  // an empty scheme instead.
  if (!protocol.empty()) knownProtocol = protocol;
  return hostnameOnDummyUrl(value, knownProtocol);
}

Result<std::string> canonicalIpv6Hostname(std::string_view value) {
  std::string result;
  result.reserve(value.size());
  for (const char c : value) {
    // Characters are checked one by one and the address as a whole is not parsed, so a fragment
    // such as "[AB:" is accepted and becomes "[ab:".
    const bool hex = (c >= '0' && c <= '9') || (c >= 'a' && c <= 'f') || (c >= 'A' && c <= 'F');
    if (!hex && c != '[' && c != ']' && c != ':') {
      return fail("invalid IPv6 hostname \"" + std::string(value) + "\"");
    }
    // Only "A" to "F" can still be uppercase here; adding 32 turns "A" (65) into "a" (97).
    result.push_back(c >= 'A' && c <= 'Z' ? static_cast<char>(c + 32) : c);
  }
  return result;
}

Result<std::string> canonicalPort(std::string_view value) {
  if (value.empty()) return std::string();
  return orComponentError(url::canonicalizePort(value), "port", value);
}

Result<std::string> canonicalPortFor(std::string_view value, std::string_view protocol) {
  if (value.empty()) return std::string();
  return orComponentError(url::canonicalizePort(value, protocol), "port", value);
}

Result<std::string> canonicalPathname(std::string_view value) {
  if (value.empty()) return std::string();
  return orComponentError(url::canonicalizePathname(value), "pathname", value);
}

Result<std::string> canonicalOpaquePathname(std::string_view value) {
  if (value.empty()) return std::string();
  return orComponentError(url::canonicalizeOpaquePathname(value), "pathname", value);
}

Result<std::string> canonicalSearch(std::string_view value) {
  if (value.empty()) return std::string();
  return orComponentError(url::canonicalizeSearch(value), "search", value);
}

Result<std::string> canonicalHash(std::string_view value) {
  if (value.empty()) return std::string();
  return orComponentError(url::canonicalizeHash(value), "hash", value);
}

}  // namespace dovra::url::pattern
