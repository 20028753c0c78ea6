// The hand-over message a later launch sends to the running instance: its working
// directory, two zero bytes, then its command-line arguments joined by single zero bytes.
#pragma once

#include <string>
#include <string_view>
#include <vector>

namespace dovra {

struct HandOver {
  std::string workingDirectory;
  std::vector<std::string> arguments;  // the program path first
  bool operator==(const HandOver&) const = default;
};

std::string encodeHandOver(std::string_view workingDirectory,
                           const std::vector<std::string>& arguments);

// Splits valid UTF-8 text at the first pair of zero bytes: the working directory before it,
// the arguments (split at every zero byte) after it. Without such a pair the working
// directory is empty and the arguments are one empty text.
HandOver decodeHandOver(std::string_view text);

// `text` split at every zero byte (one part when it has none).
std::vector<std::string> splitAtZeroBytes(std::string_view text);

}  // namespace dovra
