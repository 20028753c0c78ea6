/*
 * Packs a launch's directory and arguments into one byte string and unpacks it again, relying on
 * the directory containing no zero byte.
 */
#include "single_instance/single_instance_message.h"

namespace dovra {

namespace {

// The explicit length is needed: built from the bare literal, the view would stop at the first
// zero and be empty.
constexpr std::string_view kSeparator{"\0\0", 2};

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

// Empty parts are kept: "a", zero, zero, "b" gives "a", "" and "b".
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
