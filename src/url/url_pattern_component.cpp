/*
 * Compiles one component pattern and matches text against it. The pattern string is parsed into
 * parts, the parts become a single anchored regular expression with parallel lists of group names
 * and flags, and the compiled result is classified by shape. Matching then picks the cheapest
 * route: a line terminator scan for a lone "*", a direct comparison for plain text, and the
 * regular expression for the rest or when the comparison cannot decide. A component is only read
 * after compile() has filled it in.
 */
#include "url/url_pattern_component.h"

#include <algorithm>

#include "url/url_pattern_text.h"

namespace dovra::url::pattern {
namespace {

// Both vectors grow together, one entry per capturing group, so index i in either describes the
// same group.
struct RegexpAndNames {
  std::string regexp;
  std::vector<std::string> names;
  std::vector<bool> emptyMeansUnset;  // per group, see Component::emptyMeansUnset_
};

// The whole component as one anchored ECMAScript regular expression, one capturing group
// per named or numbered part.
RegexpAndNames generateRegexpAndNames(const std::vector<Part>& parts,
                                      const PatternOptions& options) {
  RegexpAndNames result;
  std::string& re = result.regexp;
  re = "^";
  for (const Part& part : parts) {
    const std::string_view modifier = modifierSuffix(part.modifier);
    if (part.type == PartType::FixedText) {
      if (part.modifier == PartModifier::None) {
        re += escapeRegexpString(part.value);
      } else {
        // The non-capturing group makes the modifier cover the whole text: "ab" with "?" gives
        // "(?:ab)?", where "ab?" would make only the "b" optional.
        re += "(?:" + escapeRegexpString(part.value) + ")";
        re += modifier;
      }
      continue;
    }
    result.names.push_back(part.name);
    result.emptyMeansUnset.push_back(part.modifier == PartModifier::Optional &&
                                     part.prefix.empty() && part.suffix.empty());
    std::string value = part.value;
    if (part.type == PartType::SegmentWildcard) {
      value = segmentWildcardRegexp(options);
    } else if (part.type == PartType::FullWildcard) {
      value = kFullWildcardRegexp;
    }
    const bool repeated =
        part.modifier == PartModifier::ZeroOrMore || part.modifier == PartModifier::OneOrMore;
    if (part.prefix.empty() && part.suffix.empty()) {
      if (!repeated) {
        re += "(" + value + ")";
        re += modifier;
      } else {
        // The modifier sits inside the capturing group, so the capture holds the whole run. With
        // "(a)+" the group would keep only the last repetition.
        re += "((?:" + value + ")";
        re += modifier;
        re += ")";
      }
      continue;
    }
    const std::string prefix = escapeRegexpString(part.prefix);
    const std::string suffix = escapeRegexpString(part.suffix);
    if (!repeated) {
      // Prefix and suffix stay outside the capture but inside the modifier's reach. With prefix P,
      // suffix S and value V, an optional part gives "(?:P(V)S)?", so all three are present or
      // absent together.
      re += "(?:" + prefix + "(" + value + ")" + suffix + ")";
      re += modifier;
      continue;
    }
    // A repeated group with a prefix or suffix: the prefix and suffix separate the
    // repetitions, and the group captures all of them together.
    re += "(?:" + prefix + "((?:" + value + ")(?:" + suffix + prefix + "(?:" + value + "))*)" +
          suffix + ")";
    // The expression built above already matches one or more repetitions, so only zero needs
    // adding: "(?:P((?:V)(?:SP(?:V))*)S)?".
    if (part.modifier == PartModifier::ZeroOrMore) re += "?";
  }
  re += "$";
  return result;
}

// ECMAScript's line terminators: LF, CR, U+2028 and U+2029 (E2 80 A8/A9 in UTF-8).
bool hasLineTerminator(std::string_view input) {
  for (size_t i = 0; i < input.size(); ++i) {
    const char c = input[i];
    if (c == '\n' || c == '\r') return true;
    // The size test comes first so the lookahead stays inside the input; a sequence cut off at the
    // end does not count as a terminator.
    if (c == '\xE2' && i + 2 < input.size() && input[i + 1] == '\x80' &&
        (input[i + 2] == '\xA8' || input[i + 2] == '\xA9')) {
      return true;
    }
  }
  return false;
}

bool isAscii(std::string_view text) {
  // The cast matters where char is signed: bytes from 0x80 up would be negative there and pass the
  // comparison.
  return std::all_of(text.begin(), text.end(),
                     [](char c) { return static_cast<unsigned char>(c) < 0x80; });
}

char asciiLower(char c) { return c >= 'A' && c <= 'Z' ? static_cast<char>(c + 32) : c; }

}  // namespace

Result<Component> Component::compile(std::string_view input, EncodingCallback encode,
                                     const PatternOptions& options) {
  auto parts = parsePatternString(input, options, encode);
  if (!parts) return fail(parts.error());
  RegexpAndNames generated = generateRegexpAndNames(*parts, options);
  auto regex = Regex::compile(generated.regexp, options.ignoreCase);
  if (!regex) return fail(regex.error());
  // Names are tied to groups by position. A custom expression like "(a(b))" would add a second
  // group for a single name and shift the names after it, so a differing count is rejected.
  if (regex->groupCount() != generated.names.size()) {
    return fail("invalid pattern: a regular expression may not add capturing groups");
  }
  Component component(std::move(*regex));
  component.patternString_ = generatePatternString(*parts, options);
  component.regexpString_ = std::move(generated.regexp);
  component.groupNames_ = std::move(generated.names);
  component.emptyMeansUnset_ = std::move(generated.emptyMeansUnset);
  component.ignoreCase_ = options.ignoreCase;
  component.hasRegexpGroups_ = std::any_of(
      parts->begin(), parts->end(), [](const Part& part) { return part.type == PartType::Regexp; });
  // An empty part list also satisfies this, giving an Exact shape with empty text that matches
  // only empty input. Text with a modifier does not qualify, because it can match more than one
  // string.
  const bool allFixed = std::all_of(parts->begin(), parts->end(), [](const Part& part) {
    return part.type == PartType::FixedText && part.modifier == PartModifier::None;
  });
  if (allFixed) {
    component.shape_ = Shape::Exact;
    for (const Part& part : *parts) component.exactText_ += part.value;
  } else if (parts->size() == 1 && parts->front().type == PartType::FullWildcard &&
             parts->front().modifier == PartModifier::None && parts->front().prefix.empty() &&
             parts->front().suffix.empty()) {
    // With no prefix, suffix or modifier, the group captures the entire input, which lets exec()
    // build its result without the regular expression.
    component.shape_ = Shape::Anything;
  }
  return component;
}

// The return value means something only while needsRegex is false; callers must check the flag
// first.
bool Component::exactTextMatches(std::string_view input, bool& needsRegex) const {
  needsRegex = false;
  if (!ignoreCase_) return input == exactText_;
  // Simple case folding maps some non-ASCII characters to ASCII letters (the Kelvin sign
  // to "k"), so only all-ASCII text can be compared here.
  if (!isAscii(input) || !isAscii(exactText_)) {
    needsRegex = true;
    return false;
  }
  return input.size() == exactText_.size() &&
         std::equal(input.begin(), input.end(), exactText_.begin(),
                    [](char a, char b) { return asciiLower(a) == asciiLower(b); });
}

bool Component::test(std::string_view input, InputSource source) const {
  switch (shape_) {
    case Shape::Anything:
      // ".*" stops at line terminators, which a parsed URL's components never contain.
      return source == InputSource::ParsedUrl || !hasLineTerminator(input);
    case Shape::Exact: {
      bool needsRegex = false;
      const bool matched = exactTextMatches(input, needsRegex);
      if (!needsRegex) return matched;
      // The regular expression was compiled with the same ignoreCase setting, so it can settle
      // what the ASCII comparison could not.
      break;
    }
    case Shape::General:
      break;
  }
  return regex_.test(input);
}

std::optional<RegexGroups> Component::exec(std::string_view input) const {
  switch (shape_) {
    case Shape::Anything:
      // There is no InputSource here, so the scan runs for every input, including components of a
      // parsed URL.
      if (hasLineTerminator(input)) return std::nullopt;
      return RegexGroups{std::string(input)};
    case Shape::Exact: {
      bool needsRegex = false;
      const bool matched = exactTextMatches(input, needsRegex);
      // A match without groups is an engaged optional holding an empty list, distinct from nullopt
      // for no match.
      if (!needsRegex) return matched ? std::optional<RegexGroups>(RegexGroups{}) : std::nullopt;
      break;
    }
    case Shape::General:
      break;
  }
  auto groups = regex_.exec(input);
  if (groups) {
    for (size_t i = 0; i < groups->size(); ++i) {
      // Indexing by i relies on the group count check in compile(). A group that is already unset
      // stays so; for "(a*)?" on empty input, a reported "" becomes unset.
      if (emptyMeansUnset_[i] && (*groups)[i] && (*groups)[i]->empty()) (*groups)[i].reset();
    }
  }
  return groups;
}

// The protocol may itself be a pattern, so each scheme is tried as input: "http{s}?" qualifies
// through "http", and "*" through the first one tried.
bool matchesSpecialScheme(const Component& protocol) {
  for (const std::string_view scheme : {"ftp", "file", "http", "https", "ws", "wss"}) {
    if (protocol.test(scheme)) return true;
  }
  return false;
}

}  // namespace dovra::url::pattern
