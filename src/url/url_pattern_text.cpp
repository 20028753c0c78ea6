/*
 * Converts text between UTF-8 bytes and code points, tests name characters and escapes text.
 * Decoding goes through utf8::decodeAt, which moves the position it is given; both escapers share
 * one byte loop and differ in their character set.
 */
#include "url/url_pattern_text.h"

#include "support/utf8.h"
#include "url/icu.h"

namespace dovra::url::pattern {
namespace {

constexpr char32_t kReplacement = 0xFFFD;

std::string escapeWith(std::string_view text, std::u32string_view special) {
  std::string out;
  out.reserve(text.size());
  for (const char c : text) {
    // Matching bytes against code points works because both sets are ASCII: the bytes of a
    // multi-byte character are 0x80 or above, so they pass through unescaped.
    if (special.find(static_cast<char32_t>(static_cast<unsigned char>(c))) !=
        std::u32string_view::npos) {
      out.push_back('\\');
    }
    out.push_back(c);
  }
  return out;
}

}  // namespace

std::u32string decodeUtf8(std::string_view text) {
  std::u32string out;
  out.reserve(text.size());
  for (size_t pos = 0; pos < text.size();) out.push_back(utf8::decodeAt(text, pos));
  return out;
}

std::string encodeUtf8(std::u32string_view text) {
  std::string out;
  out.reserve(text.size());
  for (const char32_t c : text) utf8::append(out, c);
  return out;
}

char32_t firstCodePoint(std::string_view text) {
  size_t pos = 0;
  return utf8::decodeAt(text, pos);
}

char32_t lastCodePoint(std::string_view text) {
  size_t start = text.size() - 1;
  // Steps back over continuation bytes (10xxxxxx), to at most four bytes from the end, the longest
  // UTF-8 sequence. For "é" (C3 A9) start goes from 1 to 0.
  while (start > 0 && (static_cast<unsigned char>(text[start]) & 0xC0) == 0x80 &&
         text.size() - start < 4) {
    --start;
  }
  size_t pos = start;
  const char32_t c = utf8::decodeAt(text, pos);
  // Decoding that stops before the end leaves a stray byte last: "a" followed by 0x80 decodes "a"
  // with pos 1 of 2, giving U+FFFD.
  return pos == text.size() ? c : kReplacement;
}

bool isNameCodePoint(char32_t c, bool first) {
  if (c == U'$' || c == U'_') return true;
  const auto cp = static_cast<UChar32>(c);
  // Digits have ID_Continue but not ID_Start, so ":a1" names a group and ":1" does not.
  if (first) return u_hasBinaryProperty(cp, UCHAR_ID_START);
  return c == 0x200C || c == 0x200D || u_hasBinaryProperty(cp, UCHAR_ID_CONTINUE);
}

std::string escapePatternString(std::string_view text) { return escapeWith(text, U"+*?:{}()\\"); }

std::string escapeRegexpString(std::string_view text) {
  return escapeWith(text, U".+*?^${}()[]|/\\");
}

}  // namespace dovra::url::pattern
