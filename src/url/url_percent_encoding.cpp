// Percent-encoding and percent-decoding of byte strings.
#include <algorithm>
#include <cstdint>
#include <cstring>
#include <string>
#include <string_view>

#include "url/url.h"
#include "url/url_code_points.h"

namespace dovra::url {

namespace {

constexpr uint64_t kOnes = 0x0101010101010101ull;
constexpr uint64_t kHighBits = 0x8080808080808080ull;

// High bit set in each byte of `v` that is zero (and possibly in bytes above one: a hint
// that the block needs a closer look, never a miss).
constexpr uint64_t zeroBytes(uint64_t v) { return (v - kOnes) & ~v & kHighBits; }

// For the sets with few printable members: the printable ASCII bytes (0x21..0x7E) the set
// encodes. Bytes below 0x21, 0x7F and bytes >= 0x80 always send a block to the byte loop.
struct BlockFilter {
  std::string_view specials;
};

constexpr BlockFilter blockFilter(EncodeSet set) {
  switch (set) {
    case EncodeSet::C0Control:
      return {""};
    case EncodeSet::Fragment:
      return {"\"<>`"};
    case EncodeSet::Query:
      return {"\"#<>"};
    case EncodeSet::SpecialQuery:
      return {"\"#<>'"};
    case EncodeSet::Path:
      return {"\"#<>?`{}"};
    default:
      return {};
  }
}

// Whether none of the 8 bytes at `p` can need encoding under `filter` (bytes 0x21..0x7E
// that are not special). A false answer only means "check byte by byte".
bool isPlainBlock(const unsigned char* p, BlockFilter filter) {
  uint64_t v;
  std::memcpy(&v, p, sizeof v);
  uint64_t suspicious =
      (v & kHighBits) | ((v - kOnes * 0x21) & ~v & kHighBits) | zeroBytes(v ^ (kOnes * 0x7F));
  for (char special : filter.specials) {
    suspicious |= zeroBytes(v ^ (kOnes * static_cast<unsigned char>(special)));
  }
  return suspicious == 0;
}

}  // namespace

void percentEncodeAppend(std::string& out, std::string_view input, EncodeSet set,
                         bool spaceAsPlus) {
  static constexpr char kHex[] = "0123456789ABCDEF";
  const uint8_t mask = detail::encode_bits::bit(set);
  const auto* bytes = reinterpret_cast<const unsigned char*>(input.data());
  const size_t size = input.size();
  // The sets with few printable members skip clean 8-byte blocks at once.
  const BlockFilter filter = blockFilter(set);
  const bool blockwise = filter.specials.data() != nullptr;
  size_t runStart = 0;
  size_t i = 0;
  while (i < size) {
    if (blockwise && i + 8 <= size && isPlainBlock(bytes + i, filter)) {
      i += 8;
      continue;
    }
    const size_t blockEnd = std::min(size, i + 8);
    for (; i < blockEnd; ++i) {
      unsigned char c = bytes[i];
      if ((detail::encode_bits::kTable[c] & mask) == 0 && !(spaceAsPlus && c == ' ')) continue;
      out.append(input.data() + runStart, i - runStart);
      if (c == ' ' && spaceAsPlus) {
        out.push_back('+');
      } else {
        char escaped[3] = {'%', kHex[c >> 4], kHex[c & 0xF]};
        out.append(escaped, 3);
      }
      runStart = i + 1;
    }
  }
  out.append(input.data() + runStart, size - runStart);
}

std::string percentEncode(std::string_view input, EncodeSet set, bool spaceAsPlus) {
  std::string out;
  out.reserve(input.size());
  percentEncodeAppend(out, input, set, spaceAsPlus);
  return out;
}

std::string percentDecode(std::string_view input) {
  std::string out;
  out.reserve(input.size());
  for (size_t i = 0; i < input.size(); ++i) {
    auto c = static_cast<unsigned char>(input[i]);
    if (c == '%' && i + 2 < input.size() && detail::isAsciiHexDigit(input[i + 1]) &&
        detail::isAsciiHexDigit(input[i + 2])) {
      out.push_back(
          static_cast<char>(detail::hexValue(input[i + 1]) * 16 + detail::hexValue(input[i + 2])));
      i += 2;
    } else {
      out.push_back(static_cast<char>(c));
    }
  }
  return out;
}

}  // namespace dovra::url
