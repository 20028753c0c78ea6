// UTF-8 repair and the basic URL parser's input clean-up.
#include "url/url_input.h"

#include <cstdint>
#include <cstring>

namespace dovra::url::detail {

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

// Scans the sequence at `i`: returns its length and whether it is well formed. An ill-formed
// one's length is its maximal subpart (the decoder emits one U+FFFD for those bytes).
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

}  // namespace

bool isValidUtf8(std::string_view input) {
  size_t i = 0;
  while (i < input.size()) {
    if (i + 8 <= input.size() && isAsciiBlock(input.data() + i)) {
      i += 8;
      continue;
    }
    if (static_cast<unsigned char>(input[i]) < 0x80) {
      ++i;
      continue;
    }
    bool wellFormed;
    i += scanSequence(input, i, wellFormed);
    if (!wellFormed) return false;
  }
  return true;
}

void appendRepairedUtf8(std::string& out, std::string_view input) {
  size_t i = 0;
  while (i < input.size()) {
    if (static_cast<unsigned char>(input[i]) < 0x80) {
      out.push_back(input[i++]);
      continue;
    }
    bool wellFormed;
    size_t length = scanSequence(input, i, wellFormed);
    if (wellFormed) {
      out.append(input.data() + i, length);
    } else {
      out.append("\xEF\xBF\xBD");
    }
    i += length;
  }
}

std::string_view prepareInput(std::string_view input, std::string& storage, bool trim) {
  // One pass finds out whether anything needs doing: bytes >= 0x80 (maybe invalid UTF-8)
  // and bytes < 0x20 (maybe tabs or newlines). Most URLs have neither.
  constexpr uint64_t kOnes = 0x0101010101010101ull, kHighBits = 0x8080808080808080ull;
  uint64_t high = 0, control = 0;
  size_t i = 0;
  for (; i + 8 <= input.size(); i += 8) {
    uint64_t block;
    std::memcpy(&block, input.data() + i, sizeof block);
    high |= block;
    // A byte below 0x20 borrows into its high bit when 0x20 is subtracted (a byte >= 0x80
    // may too, but then `high` is set and everything is looked at again anyway).
    control |= (block - kOnes * 0x20) & ~block;
  }
  for (; i < input.size(); ++i) {
    auto c = static_cast<unsigned char>(input[i]);
    high |= c;
    control |= c < 0x20 ? 0x80 : 0;
  }
  const bool highBytes = (high & kHighBits) != 0;
  const bool controlBytes = (control & kHighBits) != 0 || highBytes;
  if (highBytes && !isValidUtf8(input)) {
    storage.clear();
    appendRepairedUtf8(storage, input);
    input = storage;
  }
  if (trim) {
    while (!input.empty() && static_cast<unsigned char>(input.front()) <= 0x20) {
      input.remove_prefix(1);
    }
    while (!input.empty() && static_cast<unsigned char>(input.back()) <= 0x20) {
      input.remove_suffix(1);
    }
  }
  if (!controlBytes) return input;
  auto removed = [](char c) { return c == '\t' || c == '\n' || c == '\r'; };
  size_t first = 0;
  while (first < input.size() && !removed(input[first])) ++first;
  if (first == input.size()) return input;
  std::string cleaned;
  cleaned.reserve(input.size());
  for (char c : input) {
    if (!removed(c)) cleaned.push_back(c);
  }
  storage = std::move(cleaned);
  return storage;
}

}  // namespace dovra::url::detail
