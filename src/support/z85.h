// Z85, the ZeroMQ base-85 encoding (ZeroMQ RFC 32): every 4 bytes become 5 printable
// characters that need no quoting in JSON, JavaScript or HTTP headers.
#pragma once

#include <cstdint>
#include <span>
#include <string>
#include <string_view>
#include <vector>

#include "support/result.h"

namespace dovra::z85 {

// Fails unless the input length is a multiple of 4.
Result<std::string> encode(std::span<const uint8_t> bytes);
// Fails unless the length is a multiple of 5 and every character is in the alphabet and
// every group fits in 32 bits.
Result<std::vector<uint8_t>> decode(std::string_view text);

}  // namespace dovra::z85
