// Fuzzes glob compilation and matching with every option combination.
//
// Input: one option byte, then "pattern \n text".
//
// Besides the sanitizers it checks that a pattern of no special characters matches exactly
// its own text, that a text with every character escaped is a pattern matching that text,
// and that ignoring case never loses a match of a pattern without classes.
#include <cstdint>
#include <string>
#include <string_view>

#include "fuzz_check.h"
#include "url/glob.h"

namespace {

using dovra::fuzz::check;
using dovra::url::Glob;
using dovra::url::GlobOptions;

bool hasSpecialCharacter(std::string_view pattern) {
  return pattern.find_first_of("*?[\\") != std::string_view::npos;
}

std::string escaped(std::string_view text) {
  std::string pattern;
  for (char c : text) {
    pattern += '\\';
    pattern += c;
  }
  return pattern;
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  if (size < 1 || size > 4096) return 0;
  GlobOptions options;
  options.caseInsensitive = (data[0] & 1) != 0;
  options.literalSeparator = (data[0] & 2) != 0;
  options.requireLiteralLeadingDot = (data[0] & 4) != 0;
  const std::string_view input(reinterpret_cast<const char*>(data + 1), size - 1);
  const auto newline = input.find('\n');
  const std::string_view pattern = input.substr(0, newline);
  const std::string_view text =
      newline == std::string_view::npos ? std::string_view() : input.substr(newline + 1);

  auto glob = Glob::compile(pattern, options);
  if (glob) {
    const bool matched = glob->matches(text);
    check(glob->matches(text) == matched, "matching is repeatable", pattern);
    if (!hasSpecialCharacter(pattern)) {
      check(glob->matches(pattern), "a plain pattern matches its own text", pattern);
      if (!options.caseInsensitive)
        check(matched == (pattern == text), "a plain pattern matches only its own text", pattern);
    }
    if (!options.caseInsensitive && matched && pattern.find('[') == std::string_view::npos) {
      GlobOptions folded = options;
      folded.caseInsensitive = true;
      auto insensitive = Glob::compile(pattern, folded);
      check(insensitive && insensitive->matches(text), "ignoring case keeps every match", pattern);
    }
  }

  GlobOptions plain;
  plain.caseInsensitive = options.caseInsensitive;
  auto literal = Glob::compile(escaped(text), plain);
  check(literal.ok(), "an escaped text compiles", text);
  if (literal) check(literal->matches(text), "an escaped text matches itself", text);
  return 0;
}
