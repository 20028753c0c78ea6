#include "single_instance/single_instance_message.h"

#include <cstdint>

#include <unicode/utf8.h>

namespace dovra {

namespace {

constexpr std::string_view kSeparator{"\0\0", 2};
constexpr std::string_view kReplacementCharacter = "\xEF\xBF\xBD";

// Walks `bytes` as UTF-8 and calls `visit(start, end, wellFormed)` for each code point or
// maximal ill-formed subsequence. Stops early when `visit` returns false.
template <typename Visit>
void forEachSequence(std::string_view bytes, Visit visit) {
  const auto* data = reinterpret_cast<const uint8_t*>(bytes.data());
  int64_t length = static_cast<int64_t>(bytes.size());
  int64_t offset = 0;
  while (offset < length) {
    int64_t start = offset;
    UChar32 c = 0;
    U8_NEXT(data, offset, length, c);
    if (!visit(start, offset, c >= 0)) return;
  }
}

}  // namespace

std::string encodeHandOver(std::string_view workingDirectory,
                           const std::vector<std::string>& arguments) {
  std::string message(workingDirectory);
  message += kSeparator;
  for (size_t i = 0; i < arguments.size(); ++i) {
    if (i > 0) message += '\0';
    message += arguments[i];
  }
  return message;
}

HandOver decodeHandOver(std::string_view text) {
  auto separator = text.find(kSeparator);
  if (separator == std::string_view::npos) return {"", {""}};
  return {std::string(text.substr(0, separator)),
          splitAtZeroBytes(text.substr(separator + kSeparator.size()))};
}

bool isValidUtf8(std::string_view bytes) {
  bool valid = true;
  forEachSequence(bytes, [&](int64_t, int64_t, bool wellFormed) {
    valid = wellFormed;
    return valid;
  });
  return valid;
}

std::string toUtf8Lossy(std::string_view bytes) {
  std::string text;
  text.reserve(bytes.size());
  forEachSequence(bytes, [&](int64_t start, int64_t end, bool wellFormed) {
    if (wellFormed) {
      text.append(bytes.substr(static_cast<size_t>(start), static_cast<size_t>(end - start)));
    } else {
      text += kReplacementCharacter;
    }
    return true;
  });
  return text;
}

std::vector<std::string> splitAtZeroBytes(std::string_view text) {
  std::vector<std::string> parts;
  for (;;) {
    auto zero = text.find('\0');
    parts.emplace_back(text.substr(0, zero));
    if (zero == std::string_view::npos) return parts;
    text.remove_prefix(zero + 1);
  }
}

}  // namespace dovra
