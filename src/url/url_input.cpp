// The basic URL parser's input clean-up.
#include "url/url_input.h"

#include <cstdint>
#include <cstring>

#include "support/utf8.h"

namespace dovra::url::detail {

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
  if (highBytes && !utf8::isValid(input)) {
    storage.clear();
    utf8::appendRepaired(storage, input);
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
