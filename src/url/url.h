// WHATWG URL Standard: the URL record, the basic URL parser (with and without a base, with
// state override), serialization, hosts, origins, percent-encoding and the URL API setters.
//
// Input is UTF-8. Bytes that are not valid UTF-8 are read the way a UTF-8 decoder would read
// them: each maximal invalid subsequence becomes U+FFFD, so the result is the same as parsing
// the string a JavaScript page would see. Parsing never throws; bad input is an error value.
// Inputs longer than 128 MiB are refused (browsers stop far below that).
#pragma once

#include <cstdint>
#include <optional>
#include <string>
#include <string_view>

#include "support/result.h"

namespace dovra::url {

enum class HostKind : uint8_t {
  None,    // null host (e.g. "mailto:x", "sc:/p")
  Domain,  // ASCII domain after domain-to-ASCII
  IPv4,
  IPv6,
  Opaque,  // host of a non-special URL, percent-encoded
  Empty,   // the empty host (e.g. "file:///p", "sc:///p")
};

// The basic URL parser's states; a state given as override parses one component only.
enum class ParserState : uint8_t {
  SchemeStart,
  Scheme,
  NoScheme,
  SpecialRelativeOrAuthority,
  PathOrAuthority,
  Relative,
  RelativeSlash,
  SpecialAuthoritySlashes,
  SpecialAuthorityIgnoreSlashes,
  Authority,
  Host,
  Hostname,
  Port,
  File,
  FileSlash,
  FileHost,
  PathStart,
  Path,
  OpaquePath,
  Query,
  Fragment,
};

// The URL Standard's percent-encode sets, each a superset of the one before it except that
// Fragment, Query and SpecialQuery all extend C0Control directly.
enum class EncodeSet : uint8_t {
  C0Control,
  Fragment,
  Query,
  SpecialQuery,
  Path,
  Userinfo,
  Component,
  FormUrlencoded,  // application/x-www-form-urlencoded
};

// "ftp", "file", "http", "https", "ws", "wss" (compared exactly: schemes are lower case).
bool isSpecialScheme(std::string_view scheme);
// 21, 80, 443, 80, 443 for the special schemes other than "file"; nullopt otherwise.
std::optional<uint16_t> defaultPort(std::string_view scheme);

// UTF-8 percent-encode: every byte of `input` in `set` (all bytes >= 0x80 are) becomes "%XX"
// with upper-case hex. With spaceAsPlus, U+0020 becomes "+" (form encoding).
std::string percentEncode(std::string_view input, EncodeSet set, bool spaceAsPlus = false);
void percentEncodeAppend(std::string& out, std::string_view input, EncodeSet set,
                         bool spaceAsPlus = false);
// Percent-decode to bytes: "%XX" with two hex digits becomes the byte; anything else is kept.
std::string percentDecode(std::string_view input);

// Domain to ASCII (UTS #46 ToASCII with the URL Standard's flags, then the standard's own
// checks). Fails on an IDNA error, an empty result or a forbidden domain code point.
Result<std::string> domainToAscii(std::string_view domain, bool beStrict = false);

// A URL record with each component held on its own. This is the form the parser works on
// and the form a state override edits; `Url` below is its serialized, read-optimized form.
struct UrlRecord {
  std::string scheme;
  std::string username;
  std::string password;
  HostKind hostKind = HostKind::None;
  std::string host;  // serialized host: domain, dotted IPv4, "[v6]", opaque or ""
  std::optional<uint16_t> port;
  // A path list is held serialized: each segment preceded by "/" ("" is the empty list,
  // "/" one empty segment). An opaque path is held as its string.
  std::string path;
  bool opaquePath = false;
  std::optional<std::string> query;
  std::optional<std::string> fragment;

  bool isSpecial() const { return isSpecialScheme(scheme); }
  bool includesCredentials() const { return !username.empty() || !password.empty(); }
  bool cannotHaveUsernamePasswordPort() const {
    return hostKind == HostKind::None || hostKind == HostKind::Empty || scheme == "file";
  }
  bool operator==(const UrlRecord&) const = default;
};

class Url;

// Runs the basic URL parser on `url` starting at `stateOverride`, as the URL API setters and
// URL Pattern's canonicalization do. Only tab and newline are removed from `input` first.
// Fails where the standard returns failure; where it merely returns, `url` may be changed.
Status parseWithStateOverride(std::string_view input, UrlRecord& url, ParserState stateOverride);
// The same on a serialized URL; `url` is left untouched when the override fails.
Status parseWithStateOverride(std::string_view input, Url& url, ParserState stateOverride);

// The URL path serializer: the pathname as the URL API shows it.
inline const std::string& serializePath(const UrlRecord& url) { return url.path; }

class Url {
 public:
  // The empty URL record: scheme "", null host, empty path (href ":").
  Url();

  static Result<Url> parse(std::string_view input, const Url* base = nullptr);
  // Parses `base` first; fails when either fails.
  static Result<Url> parse(std::string_view input, std::string_view base);
  static bool canParse(std::string_view input, const Url* base = nullptr);

  // The record's serialization must stay below 4 GiB (anything parsed or set does).
  static Url fromRecord(const UrlRecord& record);
  UrlRecord record() const;

  // The serialization (cached: getters do no work beyond slicing).
  const std::string& href() const { return href_; }
  std::string_view scheme() const;
  std::string protocol() const;  // "https:"
  std::string_view username() const;
  std::string_view password() const;
  std::string host() const;  // hostname[:port]
  std::string_view hostname() const;
  std::string port() const;  // "" when null
  std::optional<uint16_t> portNumber() const;
  std::string_view pathname() const;
  std::string search() const;                     // "" or "?..." ("" also when the query is "")
  std::string hash() const;                       // "" or "#..." ("" also when the fragment is "")
  std::optional<std::string_view> query() const;  // without "?"; nullopt when null
  std::optional<std::string_view> fragment() const;  // without "#"; nullopt when null
  // Everything but the fragment (href with "#..." cut off).
  std::string_view hrefWithoutFragment() const;

  HostKind hostKind() const { return hostKind_; }
  bool hasOpaquePath() const { return opaquePath_; }
  bool canBeBase() const { return !opaquePath_; }
  bool isSpecial() const { return isSpecialScheme(scheme()); }
  bool includesCredentials() const;
  // The serialized origin: "scheme://host[:port]" for http(s)/ws(s)/ftp, the origin of the
  // inner URL for "blob:" URLs whose inner URL is http(s), and "null" otherwise.
  std::string origin() const;
  bool hasOpaqueOrigin() const { return origin() == "null"; }

  // URL API setters. Like the JavaScript ones they ignore values that do not apply and leave
  // the URL unchanged; the return value says whether the value was taken whole. As in the
  // URL API, a value that fails part-way keeps what was set before the failure: setHost
  // with "example.com:65536" changes the host, keeps the port and returns false.
  Status setHref(std::string_view value);  // fails when `value` does not parse
  bool setProtocol(std::string_view value);
  bool setUsername(std::string_view value);
  bool setPassword(std::string_view value);
  bool setHost(std::string_view value);
  bool setHostname(std::string_view value);
  bool setPort(std::string_view value);
  bool setPathname(std::string_view value);
  bool setSearch(std::string_view value);
  bool setHash(std::string_view value);

  bool operator==(const Url& other) const { return href_ == other.href_; }

 private:
  friend struct UrlBuilder;

  // Offsets into href_. Layout: scheme ":" ["//" [user [":" pass] "@"] host [":" port]]
  // ["/."] path ["?" query] ["#" fragment].
  std::string href_;
  uint32_t schemeEnd_ = 0;      // index of the ":" after the scheme
  uint32_t usernameStart_ = 0;  // == usernameEnd_ when empty
  uint32_t usernameEnd_ = 0;
  uint32_t passwordStart_ = 0;  // == passwordEnd_ when empty
  uint32_t passwordEnd_ = 0;
  uint32_t hostStart_ = 0;
  uint32_t hostEnd_ = 0;
  uint32_t pathStart_ = 0;      // after "/." when present
  uint32_t queryStart_ = 0;     // index of "?", or of the path end when the query is null
  uint32_t fragmentStart_ = 0;  // index of "#", or href_.size() when the fragment is null
  bool hasQuery_ = false;
  bool hasFragment_ = false;
  bool opaquePath_ = false;
  HostKind hostKind_ = HostKind::None;
  std::optional<uint16_t> port_;
};

// Component canonicalizers for URL Pattern: each runs the URL parser on a fresh URL record
// with the given state override, exactly as URL Pattern's "canonicalize a ..." steps do,
// and returns the resulting component (failure where those steps throw).
Result<std::string> canonicalizeProtocol(std::string_view value);  // parse value + "://dummy.test"
std::string canonicalizeUsername(std::string_view value);
std::string canonicalizePassword(std::string_view value);
Result<std::string> canonicalizeHostname(std::string_view value,
                                         std::optional<std::string_view> protocol = {});
Result<std::string> canonicalizePort(std::string_view value,
                                     std::optional<std::string_view> protocol = {});
Result<std::string> canonicalizePathname(std::string_view value);  // with the "/-" trick
Result<std::string> canonicalizeOpaquePathname(std::string_view value);
Result<std::string> canonicalizeSearch(std::string_view value);
Result<std::string> canonicalizeHash(std::string_view value);

}  // namespace dovra::url
