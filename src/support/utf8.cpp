#include "support/utf8.h"

#include <cstdint>
#include <cstring>

namespace dovra::utf8 {

namespace {

// What a lead byte asks for: how many continuation bytes, and the range the first of them
// must fall in (narrower than 80..BF after E0, ED, F0 and F4). `needed` 0 = not a lead byte.
struct LeadByte {
  size_t needed = 0;
  unsigned char lower = 0x80, upper = 0xBF;
};

LeadByte classifyLead(unsigned char lead) {
  LeadByte info;
  if (lead >= 0xC2 && lead <= 0xDF) {
    info.needed = 1;
  } else if (lead >= 0xE0 && lead <= 0xEF) {
    info.needed = 2;
    if (lead == 0xE0) info.lower = 0xA0;
    if (lead == 0xED) info.upper = 0x9F;
  } else if (lead >= 0xF0 && lead <= 0xF4) {
    info.needed = 3;
    if (lead == 0xF0) info.lower = 0x90;
    if (lead == 0xF4) info.upper = 0x8F;
  }
  return info;
}

// Scans the sequence at `i` (a byte >= 0x80): returns its length and whether it is well
// formed. An ill-formed one's length is its maximal subpart.
size_t scanSequence(std::string_view s, size_t i, bool& wellFormed) {
  LeadByte lead = classifyLead(static_cast<unsigned char>(s[i]));
  wellFormed = false;
  if (lead.needed == 0) return 1;
  size_t length = 1;
  unsigned char lower = lead.lower, upper = lead.upper;
  while (length <= lead.needed && i + length < s.size()) {
    auto c = static_cast<unsigned char>(s[i + length]);
    if (c < lower || c > upper) return length;
    lower = 0x80;
    upper = 0xBF;
    ++length;
  }
  wellFormed = length == lead.needed + 1;
  return length;
}

bool isAsciiBlock(const char* p) {
  uint64_t block;
  std::memcpy(&block, p, sizeof block);
  return (block & 0x8080808080808080ull) == 0;
}

// The code point of a well-formed sequence of `length` bytes at `start`.
char32_t codePointOf(std::string_view text, size_t start, size_t length) {
  // The lead byte's payload bits: 5 for a 2-byte sequence, 4 for 3, 3 for 4.
  char32_t c = static_cast<unsigned char>(text[start]) & (0x7F >> length);
  for (size_t i = 1; i < length; ++i)
    c = (c << 6) | (static_cast<unsigned char>(text[start + i]) & 0x3F);
  return c;
}

}  // namespace

bool isValid(std::string_view bytes) {
  size_t i = 0;
  while (i < bytes.size()) {
    if (i + 8 <= bytes.size() && isAsciiBlock(bytes.data() + i)) {
      i += 8;
      continue;
    }
    if (static_cast<unsigned char>(bytes[i]) < 0x80) {
      ++i;
      continue;
    }
    bool wellFormed;
    i += scanSequence(bytes, i, wellFormed);
    if (!wellFormed) return false;
  }
  return true;
}

void appendRepaired(std::string& out, std::string_view bytes) {
  size_t i = 0;
  while (i < bytes.size()) {
    if (static_cast<unsigned char>(bytes[i]) < 0x80) {
      out.push_back(bytes[i++]);
      continue;
    }
    bool wellFormed;
    size_t length = scanSequence(bytes, i, wellFormed);
    if (wellFormed) {
      out.append(bytes.data() + i, length);
    } else {
      out.append(kReplacement);
    }
    i += length;
  }
}

std::string repaired(std::string_view bytes) {
  std::string text;
  text.reserve(bytes.size());
  appendRepaired(text, bytes);
  return text;
}

char32_t decodeAt(std::string_view text, size_t& pos) {
  auto lead = static_cast<unsigned char>(text[pos]);
  if (lead < 0x80) {
    ++pos;
    return lead;
  }
  bool wellFormed;
  size_t start = pos;
  size_t length = scanSequence(text, start, wellFormed);
  pos += length;
  return wellFormed ? codePointOf(text, start, length) : 0xFFFD;
}

std::optional<char32_t> decodeWellFormedAt(std::string_view text, size_t& pos) {
  auto lead = static_cast<unsigned char>(text[pos]);
  if (lead < 0x80) {
    ++pos;
    return lead;
  }
  bool wellFormed;
  size_t length = scanSequence(text, pos, wellFormed);
  if (!wellFormed) return std::nullopt;
  size_t start = pos;
  pos += length;
  return codePointOf(text, start, length);
}

void append(std::string& out, char32_t c) {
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

}  // namespace dovra::utf8
