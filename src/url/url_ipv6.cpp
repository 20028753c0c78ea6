// IPv6 addresses: the IPv6 parser (with "::" compression and an embedded IPv4 tail) and the
// IPv6 serializer.
#include <optional>
#include <string>
#include <string_view>
#include <utility>

#include "url/url_code_points.h"
#include "url/url_host.h"

namespace dovra::url::detail {

// Pieces fill from the left while `compress` remembers where "::" stood; at the end the pieces
// after it move to the right edge. Malformed text gives nullopt, and so do surrounding brackets,
// which the caller has to strip.
std::optional<IPv6Address> parseIPv6(std::string_view input) {
  IPv6Address address{};
  int pieceIndex = 0;
  int compress = -1;
  size_t pointer = 0;
  const size_t size = input.size();
  // Reads past the end give -1, so lookahead needs no bounds check; the unsigned cast keeps byte
  // 0xFF distinct from it.
  auto at = [&](size_t i) -> int { return i < size ? static_cast<unsigned char>(input[i]) : -1; };

  if (at(pointer) == ':') {
    if (at(pointer + 1) != ':') return std::nullopt;
    pointer += 2;
    ++pieceIndex;
    compress = pieceIndex;
  }
  while (at(pointer) != -1) {
    if (pieceIndex == 8) return std::nullopt;
    if (at(pointer) == ':') {
      if (compress != -1) return std::nullopt;
      ++pointer;
      ++pieceIndex;
      compress = pieceIndex;
      continue;
    }
    unsigned value = 0;
    int length = 0;
    // Stopping at four digits keeps the value within 16 bits; a fifth hex digit is neither ":" nor
    // the end and is rejected below.
    while (length < 4 && at(pointer) != -1 && isAsciiHexDigit(at(pointer))) {
      value = value * 0x10 + static_cast<unsigned>(hexValue(at(pointer)));
      ++pointer;
      ++length;
    }
    if (at(pointer) == '.') {
      // An IPv4 address in the last two pieces.
      if (length == 0) return std::nullopt;
      pointer -= length;
      if (pieceIndex > 6) return std::nullopt;
      int numbersSeen = 0;
      while (at(pointer) != -1) {
        int ipv4Piece = -1;
        if (numbersSeen > 0) {
          if (at(pointer) == '.' && numbersSeen < 4) {
            ++pointer;
          } else {
            return std::nullopt;
          }
        }
        if (at(pointer) == -1 || !isAsciiDigit(at(pointer))) return std::nullopt;
        while (at(pointer) != -1 && isAsciiDigit(at(pointer))) {
          int number = at(pointer) - '0';
          if (ipv4Piece == -1) {
            ipv4Piece = number;
          } else if (ipv4Piece == 0) {
            return std::nullopt;
          } else {
            ipv4Piece = ipv4Piece * 10 + number;
          }
          if (ipv4Piece > 255) return std::nullopt;
          ++pointer;
        }
        // Two decimal numbers share a piece: 192 then 168 gives 192 * 0x100 + 168 = 0xC0A8.
        address[pieceIndex] = static_cast<uint16_t>(address[pieceIndex] * 0x100 + ipv4Piece);
        ++numbersSeen;
        if (numbersSeen == 2 || numbersSeen == 4) ++pieceIndex;
      }
      if (numbersSeen != 4) return std::nullopt;
      break;
    }
    if (at(pointer) == ':') {
      ++pointer;
      if (at(pointer) == -1) return std::nullopt;
    } else if (at(pointer) != -1) {
      return std::nullopt;
    }
    address[pieceIndex] = static_cast<uint16_t>(value);
    ++pieceIndex;
  }
  if (compress != -1) {
    // For "1::2" the pieces are 1, 0, 2 with compress = 2 and pieceIndex = 3, so one swap moves
    // the 2 from index 2 to index 7 and leaves zeros between.
    int swaps = pieceIndex - compress;
    pieceIndex = 7;
    while (pieceIndex != 0 && swaps > 0) {
      std::swap(address[pieceIndex], address[compress + swaps - 1]);
      --pieceIndex;
      --swaps;
    }
  } else if (pieceIndex != 8) {
    return std::nullopt;
  }
  return address;
}

void serializeIPv6(const IPv6Address& address, std::string& out) {
  // The first longest run of two or more zero pieces is written as "::".
  int compress = -1, bestLength = 1;
  for (int i = 0; i < 8;) {
    if (address[i] != 0) {
      ++i;
      continue;
    }
    int end = i;
    while (end < 8 && address[end] == 0) ++end;
    // The strict comparison keeps the earlier of two equal runs, and starting from 1 leaves a lone
    // zero piece uncompressed.
    if (end - i > bestLength) {
      bestLength = end - i;
      compress = i;
    }
    i = end;
  }
  static constexpr char kHex[] = "0123456789abcdef";
  bool ignoreZero = false;
  for (int i = 0; i < 8; ++i) {
    if (ignoreZero && address[i] == 0) continue;
    ignoreZero = false;
    if (compress == i) {
      // After the start, the previous piece has already written its own ":", so one more completes
      // the "::".
      out.append(i == 0 ? "::" : ":");
      ignoreZero = true;
      continue;
    }
    unsigned piece = address[i];
    bool started = false;
    for (int shift = 12; shift >= 0; shift -= 4) {
      unsigned digit = (piece >> shift) & 0xF;
      // Leading zeros are dropped, but the last digit is written regardless, so a zero piece
      // becomes "0".
      if (digit != 0 || started || shift == 0) {
        out.push_back(kHex[digit]);
        started = true;
      }
    }
    if (i != 7) out.push_back(':');
  }
}

}  // namespace dovra::url::detail
