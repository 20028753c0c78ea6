// Regular expressions for URL Pattern components. Patterns are written in ECMAScript syntax
// as read with the "v" flag (that is what a component's "(...)" groups contain) and run by
// ICU's engine after a translation that keeps ECMAScript's meaning: `.` does not match line
// terminators, `$` is the end of the input only, `\d`, `\w`, `\s` and `\b` use ECMAScript's
// character sets, and case-insensitive matching uses simple case folding.
//
// Known differences from an ECMAScript engine, all of them rejected or rare:
// - a lookbehind must have a bounded length (ICU rejects the pattern otherwise);
// - a backreference to a group that has not matched fails instead of matching "";
// - named groups, "\k<name>", "\q{...}" and the "(?i:...)" modifiers are rejected;
// - Unicode property names are looked up by ICU, which also accepts some loose spellings
//   that ECMAScript refuses.
#pragma once

#include <cstddef>
#include <memory>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "support/result.h"

namespace dovra::url::pattern {

// The ICU form of an ECMAScript pattern, and how many capturing groups it has.
struct IcuRegexSource {
  std::string pattern;  // UTF-8
  size_t groupCount = 0;
};
Result<IcuRegexSource> translateToIcu(std::string_view ecmaSource, bool ignoreCase);

// One entry per capturing group; nullopt for a group that did not take part in the match.
using RegexGroups = std::vector<std::optional<std::string>>;

class Regex {
 public:
  static Result<Regex> compile(std::string_view ecmaSource, bool ignoreCase);

  size_t groupCount() const;
  bool test(std::string_view input) const;
  // nullopt when the input does not match (or matching ran into ICU's time limit).
  std::optional<RegexGroups> exec(std::string_view input) const;

 private:
  struct Impl;
  explicit Regex(std::shared_ptr<const Impl> impl) : impl_(std::move(impl)) {}

  std::shared_ptr<const Impl> impl_;  // immutable, shared by copies and threads
};

}  // namespace dovra::url::pattern
