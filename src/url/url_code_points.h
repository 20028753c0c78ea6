// Character classes of the URL Standard, as byte tables for the parser's ASCII fast paths.
// Every byte >= 0x80 belongs to a multi-byte UTF-8 sequence and so to every percent-encode
// set; none of them is ever a delimiter.
#pragma once

#include <array>
#include <cstdint>
#include <string_view>

#include "url/url.h"

namespace dovra::url::detail {

constexpr bool isAsciiAlpha(unsigned char c) { return ((c | 0x20) >= 'a' && (c | 0x20) <= 'z'); }
constexpr bool isAsciiDigit(unsigned char c) { return c >= '0' && c <= '9'; }
constexpr bool isAsciiHexDigit(unsigned char c) {
  return isAsciiDigit(c) || ((c | 0x20) >= 'a' && (c | 0x20) <= 'f');
}
constexpr bool isAsciiAlphanumeric(unsigned char c) { return isAsciiAlpha(c) || isAsciiDigit(c); }
constexpr char toAsciiLower(unsigned char c) {
  return static_cast<char>((c >= 'A' && c <= 'Z') ? c + 0x20 : c);
}
constexpr int hexValue(unsigned char c) {
  return isAsciiDigit(c) ? c - '0' : ((c | 0x20) - 'a' + 10);
}

// One bit per percent-encode set (bit index = EncodeSet value).
namespace encode_bits {
constexpr uint8_t bit(EncodeSet set) { return static_cast<uint8_t>(1u << static_cast<int>(set)); }

constexpr std::array<uint8_t, 256> makeTable() {
  std::array<uint8_t, 256> table{};
  auto add = [&table](std::string_view chars, uint8_t bits) {
    for (char c : chars) table[static_cast<unsigned char>(c)] |= bits;
  };
  const uint8_t all = 0xFF;
  for (int c = 0; c < 0x20; ++c) table[c] = all;
  for (int c = 0x7F; c < 0x100; ++c) table[c] = all;
  const uint8_t fragment = bit(EncodeSet::Fragment);
  const uint8_t query = bit(EncodeSet::Query) | bit(EncodeSet::SpecialQuery) |
                        bit(EncodeSet::Path) | bit(EncodeSet::Userinfo) |
                        bit(EncodeSet::Component) | bit(EncodeSet::FormUrlencoded);
  const uint8_t path = bit(EncodeSet::Path) | bit(EncodeSet::Userinfo) | bit(EncodeSet::Component) |
                       bit(EncodeSet::FormUrlencoded);
  const uint8_t userinfo =
      bit(EncodeSet::Userinfo) | bit(EncodeSet::Component) | bit(EncodeSet::FormUrlencoded);
  const uint8_t component = bit(EncodeSet::Component) | bit(EncodeSet::FormUrlencoded);
  const uint8_t form = bit(EncodeSet::FormUrlencoded);
  add(" \"<>`", fragment);
  add(" \"#<>", query);
  add("'", bit(EncodeSet::SpecialQuery));
  add("?`{}", path);
  add("/:;=@[\\]^|", userinfo);
  add("$%&+,", component);
  add("!'()~", form);
  return table;
}
inline constexpr std::array<uint8_t, 256> kTable = makeTable();
}  // namespace encode_bits

constexpr bool inEncodeSet(unsigned char c, EncodeSet set) {
  return (encode_bits::kTable[c] & encode_bits::bit(set)) != 0;
}

// Forbidden host code points (bit 0) and forbidden domain code points (bit 1).
namespace host_bits {
constexpr std::array<uint8_t, 256> makeTable() {
  std::array<uint8_t, 256> table{};
  for (unsigned char c : std::string_view("\0\t\n\r #/:<>?@[\\]^|", 17)) table[c] = 3;
  for (int c = 0; c < 0x20; ++c) table[c] |= 2;
  table['%'] |= 2;
  table[0x7F] |= 2;
  return table;
}
inline constexpr std::array<uint8_t, 256> kTable = makeTable();
}  // namespace host_bits

constexpr bool isForbiddenHostCodePoint(unsigned char c) { return (host_bits::kTable[c] & 1) != 0; }
constexpr bool isForbiddenDomainCodePoint(unsigned char c) {
  return (host_bits::kTable[c] & 2) != 0;
}

// Delimiter classes, so that the parser's scanning loops test one table entry per byte.
namespace delimiter {
enum : uint8_t {
  kSlash = 1,
  kBackslash = 2,
  kQuestion = 4,
  kHash = 8,
  kColon = 16,
  kAt = 32,
  kBracket = 64,  // "[" or "]"
  kSpace = 128,
};
constexpr std::array<uint8_t, 256> makeTable() {
  std::array<uint8_t, 256> table{};
  table['/'] = kSlash;
  table['\\'] = kBackslash;
  table['?'] = kQuestion;
  table['#'] = kHash;
  table[':'] = kColon;
  table['@'] = kAt;
  table['['] = kBracket;
  table[']'] = kBracket;
  table[' '] = kSpace;
  return table;
}
inline constexpr std::array<uint8_t, 256> kTable = makeTable();
}  // namespace delimiter

// Path segment bytes: bit 0 ends the segment, bit 1 is percent-encoded. One table for each
// combination of "special URL" (backslash ends a segment) and "state override" ("?" and
// "#" stay in the path).
namespace path_bytes {
constexpr uint8_t kEnds = 1, kEncode = 2;
constexpr std::array<uint8_t, 256> makeTable(bool special, bool stateOverride) {
  std::array<uint8_t, 256> table{};
  for (int c = 0; c < 256; ++c) {
    if (encode_bits::kTable[c] & encode_bits::bit(EncodeSet::Path)) table[c] |= kEncode;
  }
  table['/'] = kEnds;
  if (special) table['\\'] = kEnds;
  if (!stateOverride) {
    table['?'] = kEnds;
    table['#'] = kEnds;
  }
  return table;
}
inline constexpr std::array<uint8_t, 256> kTables[4] = {
    makeTable(false, false), makeTable(false, true), makeTable(true, false), makeTable(true, true)};
inline const std::array<uint8_t, 256>& table(bool special, bool stateOverride) {
  return kTables[(special ? 2 : 0) + (stateOverride ? 1 : 0)];
}
}  // namespace path_bytes

// "C:" or "C|" (a Windows drive letter); normalized when the second code point is ":".
constexpr bool isWindowsDriveLetter(std::string_view s) {
  return s.size() == 2 && isAsciiAlpha(s[0]) && (s[1] == ':' || s[1] == '|');
}
constexpr bool isNormalizedWindowsDriveLetter(std::string_view s) {
  return s.size() == 2 && isAsciiAlpha(s[0]) && s[1] == ':';
}
// A drive letter followed by the end or by one of "/\?#".
constexpr bool startsWithWindowsDriveLetter(std::string_view s) {
  if (s.size() < 2 || !isWindowsDriveLetter(s.substr(0, 2))) return false;
  if (s.size() == 2) return true;
  char c = s[2];
  return c == '/' || c == '\\' || c == '?' || c == '#';
}

}  // namespace dovra::url::detail
