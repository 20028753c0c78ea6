// One compiled component of a URL pattern (protocol, hostname, pathname, ...): its
// normalized pattern string, its regular expression and group names, and a matcher that
// skips the regular expression for the two common shapes, "*" and plain text.
#pragma once

#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "support/result.h"
#include "url/url_pattern_parser.h"
#include "url/url_pattern_regex.h"

namespace dovra::url::pattern {

class Component {
 public:
  static Result<Component> compile(std::string_view input, EncodingCallback encode,
                                   const PatternOptions& options);

  const std::string& patternString() const { return patternString_; }
  // The regular expression in ECMAScript syntax, as the component was compiled from.
  const std::string& regexpString() const { return regexpString_; }
  const std::vector<std::string>& groupNames() const { return groupNames_; }
  bool hasRegexpGroups() const { return hasRegexpGroups_; }

  // Where a component input comes from: a parsed URL's components are ASCII and contain
  // no line terminators, which lets "*" skip looking at them.
  enum class InputSource { Any, ParsedUrl };

  bool test(std::string_view input, InputSource source = InputSource::Any) const;
  // The groups of a match, in the order of groupNames(); nullopt when there is no match.
  std::optional<RegexGroups> exec(std::string_view input) const;

 private:
  enum class Shape {
    Anything,  // the single part "*": the whole input is group "0"
    Exact,     // plain text only: no groups
    General,
  };

  explicit Component(Regex regex) : regex_(std::move(regex)) {}

  bool exactTextMatches(std::string_view input, bool& needsRegex) const;

  std::string patternString_;
  std::string regexpString_;
  std::vector<std::string> groupNames_;
  // Groups written "(...)?" with no prefix or suffix. ECMAScript rejects an iteration of an
  // optional group that matches nothing, leaving the group unset; ICU accepts it and reports
  // "". The match itself is the same either way (the position does not move).
  std::vector<bool> emptyMeansUnset_;
  bool hasRegexpGroups_ = false;
  bool ignoreCase_ = false;
  Shape shape_ = Shape::General;
  std::string exactText_;
  Regex regex_;
};

// Whether the protocol component matches "ftp", "file", "http", "https", "ws" or "wss".
bool matchesSpecialScheme(const Component& protocol);

}  // namespace dovra::url::pattern
