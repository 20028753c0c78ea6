// IPv4 addresses: the IPv4 parser, the ends-in-a-number checker, the IPv4 serializer.
#include <charconv>
#include <optional>
#include <string>
#include <string_view>

#include "url/url_code_points.h"
#include "url/url_host.h"

namespace dovra::url::detail {

namespace {

// Values above 2^32 all fail the same way, so parsing saturates just past that.
constexpr uint64_t kSaturated = (uint64_t{1} << 32) + 1;

// The IPv4 number parser: decimal, "0x" hex or "0" octal. nullopt is failure.
std::optional<uint64_t> parseIPv4Number(std::string_view input) {
  // An empty part fails, as in "1..2", unlike a bare "0x", which reads as zero below.
  if (input.empty()) return std::nullopt;
  int radix = 10;
  if (input.size() >= 2 && input[0] == '0' && (input[1] == 'x' || input[1] == 'X')) {
    input.remove_prefix(2);
    radix = 16;
  } else if (input.size() >= 2 && input[0] == '0') {
    input.remove_prefix(1);
    radix = 8;
  }
  if (input.empty()) return 0;
  uint64_t value = 0;
  for (char ch : input) {
    auto c = static_cast<unsigned char>(ch);
    int digit;
    if (radix == 16) {
      if (!isAsciiHexDigit(c)) return std::nullopt;
      digit = hexValue(c);
    } else {
      // The radix test makes "08" a failure, not decimal 8.
      if (!isAsciiDigit(c) || c - '0' >= radix) return std::nullopt;
      digit = c - '0';
    }
    value = value * static_cast<uint64_t>(radix) + static_cast<uint64_t>(digit);
    // Capping after each digit keeps the next multiplication far from overflowing 64 bits, while
    // the loop still reaches a bad digit further on.
    if (value > kSaturated) value = kSaturated;
  }
  return value;
}

}  // namespace

std::optional<uint32_t> parseIPv4(std::string_view input) {
  // Split on ".", dropping one empty last part ("1.2.3.4.").
  std::string_view parts[5];
  size_t count = 0;
  size_t start = 0;
  while (true) {
    size_t dot = input.find('.', start);
    std::string_view part = input.substr(start, dot == std::string_view::npos ? dot : dot - start);
    // The fifth slot is for the empty part after a trailing dot; a sixth part must fail before it
    // is stored.
    if (count == 5) return std::nullopt;
    parts[count++] = part;
    if (dot == std::string_view::npos) break;
    start = dot + 1;
  }
  // The count stays at least 1, so numbers[count - 1] below is valid; a lone empty part then fails
  // as a number.
  if (parts[count - 1].empty() && count > 1) --count;
  if (count > 4) return std::nullopt;
  uint64_t numbers[4];
  for (size_t i = 0; i < count; ++i) {
    auto number = parseIPv4Number(parts[i]);
    if (!number) return std::nullopt;
    numbers[i] = *number;
  }
  for (size_t i = 0; i + 1 < count; ++i) {
    if (numbers[i] > 255) return std::nullopt;
  }
  uint64_t last = numbers[count - 1];
  // The last part fills all bytes the earlier ones leave: below 256 with four parts, below 2^24
  // with two. "1.256" gives (1 << 24) + 256, which is 1.0.1.0.
  if (last >= (uint64_t{1} << (8 * (5 - count)))) return std::nullopt;
  uint64_t address = last;
  for (size_t i = 0; i + 1 < count; ++i) address += numbers[i] << (8 * (3 - i));
  return static_cast<uint32_t>(address);
}

bool endsInANumber(std::string_view domain) {
  if (!domain.empty() && domain.back() == '.') {
    domain.remove_suffix(1);
    if (domain.empty()) return false;  // the single part was the empty string
  }
  size_t dot = domain.rfind('.');
  std::string_view last = dot == std::string_view::npos ? domain : domain.substr(dot + 1);
  if (!last.empty()) {
    // Digits alone are enough, even where the number parser fails: "a.09" counts as a number, so
    // parseHost rejects it instead of keeping it as a domain.
    bool allDigits = true;
    for (char c : last) allDigits = allDigits && isAsciiDigit(c);
    if (allDigits) return true;
  }
  // This is left to decide hex such as "0x1f", and returns false for an empty last label.
  return parseIPv4Number(last).has_value();
}

void serializeIPv4(uint32_t address, std::string& out) {
  for (int i = 3; i >= 0; --i) {
    char digits[4];
    // A byte has at most three digits, so the buffer suffices; to_chars writes no terminator,
    // hence the append by range.
    auto end = std::to_chars(digits, digits + 4, (address >> (8 * i)) & 0xFF).ptr;
    out.append(digits, end);
    if (i != 0) out.push_back('.');
  }
}

}  // namespace dovra::url::detail
