// Decoding tables of text encodings with an alphabet of digits (base64, Z85).
#pragma once

#include <array>
#include <cstddef>
#include <cstdint>
#include <string_view>

namespace dovra {

// Character -> its index in `alphabet` (the digit's value), or -1 for characters outside it.
// `alphabet` has at most 128 characters.
constexpr std::array<int8_t, 256> decodeTableFor(std::string_view alphabet) {
  std::array<int8_t, 256> table{};
  table.fill(-1);
  for (std::size_t i = 0; i < alphabet.size(); ++i)
    table[static_cast<unsigned char>(alphabet[i])] = static_cast<int8_t>(i);
  return table;
}

}  // namespace dovra
