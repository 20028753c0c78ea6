// The first stage of reading a URL pattern: splitting it into tokens (literal characters,
// escapes, group names, regular expressions, modifiers and braces).
#pragma once

#include <cstddef>
#include <string>
#include <string_view>
#include <vector>

#include "support/result.h"

namespace dovra::url::pattern {

enum class TokenType {
  Open,           // "{"
  Close,          // "}"
  Regexp,         // "(...)"; the value is the text between the parentheses
  Name,           // ":name"; the value is the name
  Char,           // any other character
  EscapedChar,    // "\c"; the value is c
  OtherModifier,  // "?" or "+"
  Asterisk,       // "*"
  End,            // after the last character
  InvalidChar,    // a character that a lenient tokenization could not place
};

struct Token {
  TokenType type;
  size_t index;       // code point index of the token's first character in the input
  std::string value;  // UTF-8
};

enum class TokenizePolicy {
  Strict,   // a malformed name, regexp or escape is an error
  Lenient,  // it becomes an InvalidChar token (used for constructor strings)
};

Result<std::vector<Token>> tokenize(std::u32string_view input, TokenizePolicy policy);

}  // namespace dovra::url::pattern
