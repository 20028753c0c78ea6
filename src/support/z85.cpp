/*
 * Converts between groups of 4 bytes, read as one big-endian 32-bit number, and 5 base-85 digits,
 * most significant first. There is no padding, so both directions refuse a partial group.
 */
#include "support/z85.h"

#include "support/alphabet.h"

namespace dovra::z85 {
namespace {

constexpr std::string_view kAlphabet =
    "0123456789abcdefghijklmnopqrstuvwxyzABCDEFGHIJKLMNOPQRSTUVWXYZ.-:+=^!/*?&<>()[]{}@%$#";

constexpr auto kDecodeTable = decodeTableFor(kAlphabet);

}  // namespace

Result<std::string> encode(std::span<const uint8_t> bytes) {
  if (bytes.size() % 4 != 0) return fail("Z85 input length must be a multiple of 4");
  std::string out;
  out.reserve(bytes.size() / 4 * 5);
  for (size_t i = 0; i < bytes.size(); i += 4) {
    uint32_t value = (uint32_t{bytes[i]} << 24) | (uint32_t{bytes[i + 1]} << 16) |
                     (uint32_t{bytes[i + 2]} << 8) | uint32_t{bytes[i + 3]};
    char group[5];
    // Remainders come out lowest digit first, so the group is filled from the back: the value 86
    // is 1 * 85 + 1 and gives "00011".
    for (int digit = 4; digit >= 0; --digit) {
      group[digit] = kAlphabet[value % 85];
      value /= 85;
    }
    out.append(group, 5);
  }
  return out;
}

Result<std::vector<uint8_t>> decode(std::string_view text) {
  if (text.size() % 5 != 0) return fail("Z85 text length must be a multiple of 5");
  std::vector<uint8_t> out;
  out.reserve(text.size() / 5 * 4);
  for (size_t i = 0; i < text.size(); i += 5) {
    // Five digits reach 85^5 - 1 = 4437053124, beyond UINT32_MAX (4294967295), so the sum needs 64
    // bits for the range check below to see the excess.
    uint64_t value = 0;
    for (size_t j = 0; j < 5; ++j) {
      int digit = kDecodeTable[static_cast<unsigned char>(text[i + j])];
      if (digit < 0) return fail("Z85 text contains a character outside the alphabet");
      value = value * 85 + static_cast<uint64_t>(digit);
    }
    if (value > UINT32_MAX) return fail("Z85 group does not fit in 32 bits");
    for (int shift = 24; shift >= 0; shift -= 8)
      out.push_back(static_cast<uint8_t>(value >> shift));
  }
  return out;
}

}  // namespace dovra::z85
