// Reads one component's pattern string into its part list, and writes a part list back as
// the normalized pattern string.
#pragma once

#include <string>
#include <string_view>
#include <vector>

#include "support/result.h"

namespace dovra::url::pattern {

enum class PartType {
  FixedText,        // literal text
  Regexp,           // a custom regular expression "(...)"
  SegmentWildcard,  // ":name" without a regexp: anything up to the next delimiter
  FullWildcard,     // "*" or "(.*)"
};

enum class PartModifier { None, Optional, ZeroOrMore, OneOrMore };

struct Part {
  PartType type = PartType::FixedText;
  std::string value;  // the text of FixedText, the regular expression of Regexp
  PartModifier modifier = PartModifier::None;
  std::string name;  // group name: the written name or the next number
  std::string prefix;
  std::string suffix;
};

struct PatternOptions {
  std::string delimiter;  // one code point or empty: what a ":name" does not cross
  std::string prefix;     // one code point or empty: taken as a ":name" group's prefix
  bool ignoreCase = false;
};

PatternOptions defaultPatternOptions();
PatternOptions hostnamePatternOptions();
PatternOptions pathnamePatternOptions();

// Canonicalizes a piece of literal text of the component (the URL parser's view of it).
using EncodingCallback = Result<std::string> (*)(std::string_view);

Result<std::vector<Part>> parsePatternString(std::string_view input, const PatternOptions& options,
                                             EncodingCallback encode);

std::string generatePatternString(const std::vector<Part>& parts, const PatternOptions& options);

std::string_view modifierSuffix(PartModifier modifier);

// "[^<delimiter>]+?": what a ":name" group matches.
std::string segmentWildcardRegexp(const PatternOptions& options);
inline constexpr std::string_view kFullWildcardRegexp = ".*";

}  // namespace dovra::url::pattern
