// Text helpers shared by the URL Pattern stages: UTF-8 <-> code points, name characters and
// the two escaping rules (for pattern strings and for regular expressions).
#pragma once

#include <string>
#include <string_view>

namespace dovra::url::pattern {

// Decodes UTF-8; each maximal invalid subsequence becomes U+FFFD, as a UTF-8 decoder does.
std::u32string decodeUtf8(std::string_view text);
std::string encodeUtf8(std::u32string_view text);
// The first code point of `text` (U+FFFD for invalid UTF-8); `text` must not be empty.
char32_t firstCodePoint(std::string_view text);
// The last code point of `text`; `text` must not be empty.
char32_t lastCodePoint(std::string_view text);

// Whether `c` may appear in a group name (":name"): JavaScript identifier characters.
bool isNameCodePoint(char32_t c, bool first);

inline bool isAsciiDigit(char32_t c) { return c >= U'0' && c <= U'9'; }

// Backslash before every character that has a meaning in a pattern string.
std::string escapePatternString(std::string_view text);
// Backslash before every character that has a meaning in a regular expression.
std::string escapeRegexpString(std::string_view text);

}  // namespace dovra::url::pattern
