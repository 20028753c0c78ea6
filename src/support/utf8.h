// UTF-8 checking, repair and decoding, as the Encoding Standard's UTF-8 decoder reads bytes:
// each maximal ill-formed subsequence (the "maximal subpart" of Unicode 3.9) is one error
// and becomes one U+FFFD. Overlong forms, surrogates (ED A0..BF) and code points above
// U+10FFFF are ill-formed.
#pragma once

#include <cstddef>
#include <optional>
#include <string>
#include <string_view>

namespace dovra::utf8 {

// U+FFFD REPLACEMENT CHARACTER, encoded.
inline constexpr std::string_view kReplacement = "\xEF\xBF\xBD";

// True when `bytes` is well-formed UTF-8.
bool isValid(std::string_view bytes);

// Appends `bytes` with each maximal ill-formed subsequence replaced by U+FFFD (well-formed
// sequences are copied unchanged).
void appendRepaired(std::string& out, std::string_view bytes);
// `bytes` with each maximal ill-formed subsequence replaced by U+FFFD.
std::string repaired(std::string_view bytes);

// Decodes the code point at `pos` (which must be < text.size()) and moves `pos` past it;
// a maximal ill-formed subsequence decodes to U+FFFD and `pos` moves past all of it.
char32_t decodeAt(std::string_view text, std::size_t& pos);
// The code point of the well-formed sequence at `pos` (< text.size()), `pos` moved past it;
// nothing, with `pos` unmoved, when the bytes at `pos` are not a well-formed sequence.
std::optional<char32_t> decodeWellFormedAt(std::string_view text, std::size_t& pos);

// Appends code point `c` (at most U+10FFFF) encoded as UTF-8.
void append(std::string& out, char32_t c);

}  // namespace dovra::utf8
