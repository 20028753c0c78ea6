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
