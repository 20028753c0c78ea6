// Component canonicalizers: one URL component at a time, each parsed on a fresh URL record
// with a state override (the way URL Pattern canonicalizes its pattern parts).
#include <string>
#include <string_view>

#include "url/url.h"

namespace dovra::url {

namespace {

Status parseOnto(UrlRecord& record, std::string_view value, ParserState state) {
  return parseWithStateOverride(value, record, state);
}

}  // namespace

Result<std::string> canonicalizeProtocol(std::string_view value) {
  if (value.empty()) return std::string();
  std::string input(value);
  input.append("://dummy.test");
  Result<Url> parsed = Url::parse(input);
  if (!parsed) return fail("Invalid protocol");
  return std::string(parsed->scheme());
}

std::string canonicalizeUsername(std::string_view value) {
  return percentEncode(value, EncodeSet::Userinfo);
}

std::string canonicalizePassword(std::string_view value) {
  return percentEncode(value, EncodeSet::Userinfo);
}

Result<std::string> canonicalizeHostname(std::string_view value,
                                         std::optional<std::string_view> protocol) {
  if (value.empty()) return std::string();
  UrlRecord dummy;
  if (protocol) dummy.scheme.assign(*protocol);
  if (!parseOnto(dummy, value, ParserState::Hostname)) return fail("Invalid hostname");
  return std::move(dummy.host);
}

Result<std::string> canonicalizePort(std::string_view value,
                                     std::optional<std::string_view> protocol) {
  if (value.empty()) return std::string();
  UrlRecord dummy;
  if (protocol) dummy.scheme.assign(*protocol);
  if (!parseOnto(dummy, value, ParserState::Port)) return fail("Invalid port");
  return dummy.port ? std::to_string(*dummy.port) : std::string();
}

Result<std::string> canonicalizePathname(std::string_view value) {
  if (value.empty()) return std::string();
  // A path that does not start with "/" is parsed behind "/-" so that it is not taken for
  // a path of its own kind, and the two characters are cut off again afterwards.
  bool leadingSlash = value.front() == '/';
  std::string input = leadingSlash ? std::string() : std::string("/-");
  input.append(value);
  UrlRecord dummy;
  if (!parseOnto(dummy, input, ParserState::PathStart)) return fail("Invalid pathname");
  std::string result = serializePath(dummy);
  if (!leadingSlash) result.erase(0, 2);
  return result;
}

Result<std::string> canonicalizeOpaquePathname(std::string_view value) {
  if (value.empty()) return std::string();
  UrlRecord dummy;
  dummy.opaquePath = true;
  if (!parseOnto(dummy, value, ParserState::OpaquePath)) return fail("Invalid pathname");
  return std::move(dummy.path);
}

Result<std::string> canonicalizeSearch(std::string_view value) {
  if (value.empty()) return std::string();
  UrlRecord dummy;
  dummy.query.emplace();
  if (!parseOnto(dummy, value, ParserState::Query)) return fail("Invalid search");
  return std::move(*dummy.query);
}

Result<std::string> canonicalizeHash(std::string_view value) {
  if (value.empty()) return std::string();
  UrlRecord dummy;
  dummy.fragment.emplace();
  if (!parseOnto(dummy, value, ParserState::Fragment)) return fail("Invalid hash");
  return std::move(*dummy.fragment);
}

}  // namespace dovra::url
