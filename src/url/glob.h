// Whole-string glob matching: `*`, `?`, bracket classes and backslash escapes, with the
// options that window-label, URL and file-path patterns need.
//
// Text is UTF-8 and `?` stands for one code point. A byte that is not part of valid UTF-8
// counts as one character of its own, distinct from every code point, so it is matched only
// by itself, `?`, `*` or a negated class.
//
// Matching simulates the pattern's automaton over the input, so it takes time proportional
// to (pattern length x input length) whatever the pattern; `*` never backtracks.
#pragma once

#include <cstdint>
#include <string>
#include <string_view>
#include <vector>

#include "support/result.h"

namespace dovra::url {

struct GlobOptions {
  // Letters match regardless of case (simple Unicode case folding, also within classes).
  bool caseInsensitive = false;
  // `*`, `?` and classes never match `/`; a `**` that forms a whole path component then
  // matches zero or more whole components: "a/**/b" matches "a/b" and "a/x/y/b", "**/b"
  // matches "b" and "x/b", and "a/**" everything below "a/". Anywhere else, and without this
  // option, `**` is the same as `*`.
  bool literalSeparator = false;
  // `*`, `?` and classes do not match a `.` at the start of the text or right after a `/`.
  bool requireLiteralLeadingDot = false;
};

class Glob {
 public:
  // Fails on an unclosed class, a reversed range or a trailing backslash.
  static Result<Glob> compile(std::string_view pattern, GlobOptions options = {});

  bool matches(std::string_view text) const;

  const std::string& pattern() const { return pattern_; }
  const GlobOptions& options() const { return options_; }

 private:
  friend class GlobCompiler;

  // One step of the compiled automaton.
  struct Instruction {
    enum class Op : uint8_t {
      Char,         // consume the code point `value`
      AnyChar,      // consume one character that `*` and `?` may match
      AnyCrossing,  // the same, `/` included (inside a `**` component)
      Class,        // consume a character of classes_[value]
      Split,        // continue both at `value` and at `alternative`
      Jump,         // continue at `value`
      Match,
    };
    Op op;
    char32_t value = 0;
    uint32_t alternative = 0;
  };
  struct CharClass {
    bool negated = false;
    std::vector<std::pair<char32_t, char32_t>> ranges;  // inclusive
  };

  Glob() = default;

  bool matchesLiteral(std::string_view text) const;
  bool runAutomaton(std::string_view text) const;
  bool classContains(const CharClass& charClass, char32_t c) const;
  bool wildcardMayConsume(char32_t c, bool atComponentStart, bool crossesSeparator) const;
  bool sameCharacter(char32_t patternChar, char32_t textChar) const;

  std::string pattern_;
  GlobOptions options_;
  // Set when the pattern has no wildcard at all: matching is then a string comparison.
  bool literal_ = false;
  std::string literalText_;
  std::vector<Instruction> program_;
  std::vector<CharClass> classes_;
};

}  // namespace dovra::url
