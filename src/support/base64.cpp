/*
 * Turns bytes into padded base64 and back, in independent groups of three bytes and four
 * characters. Decoding uses a table built at compile time from the same alphabet that encoding
 * indexes, so the two directions share one set of digits.
 */
#include "support/base64.h"

#include <cstdint>

#include "support/alphabet.h"

namespace dovra::base64 {
namespace {

constexpr std::string_view kAlphabet =
    "ABCDEFGHIJKLMNOPQRSTUVWXYZabcdefghijklmnopqrstuvwxyz0123456789+/";

constexpr auto kDecodeTable = decodeTableFor(kAlphabet);

}  // namespace

std::string encode(std::string_view bytes) {
  std::string out;
  // Rounds up to whole groups: 4 bytes give (4 + 2) / 3 * 4 = 8 characters.
  out.reserve((bytes.size() + 2) / 3 * 4);
  size_t i = 0;
  // The step through uint8_t stops a byte of 0x80 or more from being sign-extended over the rest
  // of the group.
  auto at = [&](size_t index) { return static_cast<uint32_t>(static_cast<uint8_t>(bytes[index])); };
  for (; i + 3 <= bytes.size(); i += 3) {
    uint32_t group = (at(i) << 16) | (at(i + 1) << 8) | at(i + 2);
    out += kAlphabet[(group >> 18) & 63];
    out += kAlphabet[(group >> 12) & 63];
    out += kAlphabet[(group >> 6) & 63];
    out += kAlphabet[group & 63];
  }
  size_t left = bytes.size() - i;
  if (left > 0) {
    // One leftover byte needs two digits: "M" (0x4D) splits into 19 and 16, giving "TQ==".
    uint32_t group = at(i) << 16;
    if (left == 2) group |= at(i + 1) << 8;
    out += kAlphabet[(group >> 18) & 63];
    out += kAlphabet[(group >> 12) & 63];
    out += left == 2 ? kAlphabet[(group >> 6) & 63] : '=';
    out += '=';
  }
  return out;
}

std::optional<std::string> decode(std::string_view text) {
  if (text.size() % 4 != 0) return std::nullopt;
  size_t padding = 0;
  if (!text.empty() && text.back() == '=')
    padding = text.size() >= 2 && text[text.size() - 2] == '=' ? 2 : 1;
  std::string out;
  out.reserve(text.size() / 4 * 3);
  for (size_t i = 0; i < text.size(); i += 4) {
    bool last = i + 4 == text.size();
    uint32_t group = 0;
    for (size_t j = 0; j < 4; ++j) {
      char c = text[i + j];
      int value;
      // "=" stands for zero bits only in the last group's padding places; elsewhere the table
      // gives -1 for it and the text is refused.
      if (c == '=' && last && j >= 4 - padding) {
        value = 0;
      } else {
        value = kDecodeTable[static_cast<unsigned char>(c)];
        if (value < 0) return std::nullopt;
      }
      group = (group << 6) | static_cast<uint32_t>(value);
    }
    out += static_cast<char>((group >> 16) & 0xff);
    if (!last || padding < 2) out += static_cast<char>((group >> 8) & 0xff);
    if (!last || padding < 1) out += static_cast<char>(group & 0xff);
  }
  return out;
}

}  // namespace dovra::base64
