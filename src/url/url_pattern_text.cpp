#include "url/url_pattern_text.h"

#include <unicode/uchar.h>

namespace dovra::url::pattern {
namespace {

constexpr char32_t kReplacement = 0xFFFD;

// Decodes one code point at `pos` and advances past it; a maximal invalid subsequence (the
// lead byte plus any continuation bytes that were still acceptable) yields U+FFFD.
char32_t decodeAt(std::string_view text, size_t& pos) {
  const auto byte = [&](size_t i) { return static_cast<unsigned char>(text[i]); };
  const unsigned char lead = byte(pos++);
  if (lead < 0x80) return lead;
  size_t needed = 0;
  char32_t cp = 0;
  unsigned char lower = 0x80;
  unsigned char upper = 0xBF;
  if (lead >= 0xC2 && lead <= 0xDF) {
    needed = 1, cp = lead & 0x1F;
  } else if (lead >= 0xE0 && lead <= 0xEF) {
    needed = 2, cp = lead & 0x0F;
    if (lead == 0xE0) lower = 0xA0;
    if (lead == 0xED) upper = 0x9F;
  } else if (lead >= 0xF0 && lead <= 0xF4) {
    needed = 3, cp = lead & 0x07;
    if (lead == 0xF0) lower = 0x90;
    if (lead == 0xF4) upper = 0x8F;
  } else {
    return kReplacement;
  }
  for (size_t i = 0; i < needed; ++i) {
    if (pos >= text.size() || byte(pos) < lower || byte(pos) > upper) return kReplacement;
    cp = (cp << 6) | (byte(pos++) & 0x3F);
    lower = 0x80;
    upper = 0xBF;
  }
  return cp;
}

std::string escapeWith(std::string_view text, std::u32string_view special) {
  std::string out;
  out.reserve(text.size());
  for (const char c : text) {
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
  for (size_t pos = 0; pos < text.size();) out.push_back(decodeAt(text, pos));
  return out;
}

void appendUtf8(std::string& out, char32_t c) {
  if (c < 0x80) {
    out.push_back(static_cast<char>(c));
  } else if (c < 0x800) {
    out.push_back(static_cast<char>(0xC0 | (c >> 6)));
    out.push_back(static_cast<char>(0x80 | (c & 0x3F)));
  } else if (c < 0x10000) {
    out.push_back(static_cast<char>(0xE0 | (c >> 12)));
    out.push_back(static_cast<char>(0x80 | ((c >> 6) & 0x3F)));
    out.push_back(static_cast<char>(0x80 | (c & 0x3F)));
  } else {
    out.push_back(static_cast<char>(0xF0 | (c >> 18)));
    out.push_back(static_cast<char>(0x80 | ((c >> 12) & 0x3F)));
    out.push_back(static_cast<char>(0x80 | ((c >> 6) & 0x3F)));
    out.push_back(static_cast<char>(0x80 | (c & 0x3F)));
  }
}

std::string encodeUtf8(std::u32string_view text) {
  std::string out;
  out.reserve(text.size());
  for (const char32_t c : text) appendUtf8(out, c);
  return out;
}

char32_t firstCodePoint(std::string_view text) {
  size_t pos = 0;
  return decodeAt(text, pos);
}

char32_t lastCodePoint(std::string_view text) {
  size_t start = text.size() - 1;
  while (start > 0 && (static_cast<unsigned char>(text[start]) & 0xC0) == 0x80 &&
         text.size() - start < 4) {
    --start;
  }
  size_t pos = start;
  const char32_t c = decodeAt(text, pos);
  return pos == text.size() ? c : kReplacement;
}

bool isNameCodePoint(char32_t c, bool first) {
  if (c == U'$' || c == U'_') return true;
  const auto cp = static_cast<UChar32>(c);
  if (first) return u_hasBinaryProperty(cp, UCHAR_ID_START);
  return c == 0x200C || c == 0x200D || u_hasBinaryProperty(cp, UCHAR_ID_CONTINUE);
}

std::string escapePatternString(std::string_view text) { return escapeWith(text, U"+*?:{}()\\"); }

std::string escapeRegexpString(std::string_view text) {
  return escapeWith(text, U".+*?^${}()[]|/\\");
}

}  // namespace dovra::url::pattern
