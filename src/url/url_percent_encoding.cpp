// Percent-encoding and percent-decoding of byte strings.
#include <string>
#include <string_view>

#include "url/url.h"
#include "url/url_code_points.h"

namespace dovra::url {

void percentEncodeAppend(std::string& out, std::string_view input, EncodeSet set,
                         bool spaceAsPlus) {
  static constexpr char kHex[] = "0123456789ABCDEF";
  const uint8_t mask = detail::encode_bits::bit(set);
  const auto* bytes = reinterpret_cast<const unsigned char*>(input.data());
  const size_t size = input.size();
  size_t runStart = 0;
  for (size_t i = 0; i < size; ++i) {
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
