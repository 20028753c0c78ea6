/*
 * Turns the tokens of a pattern string into parts in one pass from left to right, and writes parts
 * back as a string. Literal characters gather in a pending buffer that becomes a single fixed-text
 * part when a group or the end arrives, so the encoder sees whole runs of text. The parser reads
 * the current token without a bounds check and relies on the list closing with an End token. The
 * generator picks the short form of each part and adds braces where the text would otherwise be
 * read back differently.
 */
#include "url/url_pattern_parser.h"

#include <algorithm>
#include <optional>

#include "url/url_pattern_text.h"
#include "url/url_pattern_tokenizer.h"

namespace dovra::url::pattern {
namespace {

class PatternParser {
 public:
  PatternParser(std::vector<Token> tokens, const PatternOptions& options, EncodingCallback encode)
      : tokens_(std::move(tokens)),
        encode_(encode),
        options_(options),
        segmentWildcard_(segmentWildcardRegexp(options)) {}

  // Ends once the End token is consumed. The parts are moved out, so a parser serves for one run.
  Result<std::vector<Part>> run() {
    while (index_ < tokens_.size()) {
      Status step = parseNext();
      if (!step) return fail(step.error());
    }
    return std::move(parts_);
  }

 private:
  using OptionalToken = const Token*;

  // Each call handles one group, one literal character or the end. The character is taken first
  // because it may be the prefix of the group after it: with pathname options, "/:id" becomes a
  // single part with prefix "/" and name "id".
  Status parseNext() {
    OptionalToken charToken = tryConsume(TokenType::Char);
    OptionalToken nameToken = tryConsume(TokenType::Name);
    OptionalToken regexpOrWildcard = tryConsumeRegexpOrWildcard(nameToken);
    if (nameToken || regexpOrWildcard) {
      std::string prefix = charToken ? charToken->value : std::string();
      // A character other than the configured prefix is plain text: in "a:id" the "a" joins the
      // fixed text and the group gets no prefix.
      if (!prefix.empty() && prefix != options_.prefix) {
        pendingFixedValue_ += prefix;
        prefix.clear();
      }
      if (Status flushed = flushPendingFixedValue(); !flushed) return flushed;
      OptionalToken modifierToken = tryConsumeModifier();
      return addPart(prefix, nameToken, regexpOrWildcard, "", modifierToken);
    }
    // An escaped character was not tried as a prefix above, so in "\/:id" the slash stays fixed
    // text.
    OptionalToken fixedToken = charToken ? charToken : tryConsume(TokenType::EscapedChar);
    if (fixedToken) {
      pendingFixedValue_ += fixedToken->value;
      return {};
    }
    // Inside braces any text may be the prefix or suffix, not just the configured prefix
    // character.
    if (tryConsume(TokenType::Open)) {
      std::string prefix = consumeText();
      nameToken = tryConsume(TokenType::Name);
      regexpOrWildcard = tryConsumeRegexpOrWildcard(nameToken);
      std::string suffix = consumeText();
      if (!tryConsume(TokenType::Close)) return fail("invalid pattern: a \"{\" is not closed");
      OptionalToken modifierToken = tryConsumeModifier();
      return addPart(prefix, nameToken, regexpOrWildcard, suffix, modifierToken);
    }
    // Whatever is left must be the end. Other tokens are errors here, such as a modifier with no
    // group before it.
    if (Status flushed = flushPendingFixedValue(); !flushed) return flushed;
    if (!tryConsume(TokenType::End)) return fail(unexpectedTokenError());
    return {};
  }

  std::string unexpectedTokenError() const {
    const Token& token = tokens_[index_];
    return "invalid pattern: unexpected \"" + token.value + "\" at position " +
           std::to_string(token.index);
  }

  // Returns null and stays in place when the type differs. The pointers remain valid because the
  // token list does not change during the parse.
  OptionalToken tryConsume(TokenType type) {
    if (tokens_[index_].type != type) return nullptr;
    return &tokens_[index_++];
  }

  OptionalToken tryConsumeModifier() {
    OptionalToken token = tryConsume(TokenType::OtherModifier);
    return token ? token : tryConsume(TokenType::Asterisk);
  }

  // After a name, "*" is left for the modifier: ":id*" is a repeated name, while a "*" on its own
  // is a full wildcard and "**" a repeated one.
  OptionalToken tryConsumeRegexpOrWildcard(OptionalToken nameToken) {
    OptionalToken token = tryConsume(TokenType::Regexp);
    if (!nameToken && !token) token = tryConsume(TokenType::Asterisk);
    return token;
  }

  std::string consumeText() {
    std::string result;
    while (true) {
      OptionalToken token = tryConsume(TokenType::Char);
      if (!token) token = tryConsume(TokenType::EscapedChar);
      if (!token) break;
      result += token->value;
    }
    return result;
  }

  // An empty buffer adds no part. It must run before a group is stored, or the text would land
  // behind the group it precedes.
  Status flushPendingFixedValue() {
    if (pendingFixedValue_.empty()) return {};
    auto encoded = encode_(pendingFixedValue_);
    if (!encoded) return fail(encoded.error());
    pendingFixedValue_.clear();
    Part part;
    part.type = PartType::FixedText;
    part.value = std::move(*encoded);
    parts_.push_back(std::move(part));
    return {};
  }

  Status addPart(const std::string& prefix, OptionalToken nameToken, OptionalToken regexpOrWildcard,
                 const std::string& suffix, OptionalToken modifierToken) {
    PartModifier modifier = PartModifier::None;
    if (modifierToken) {
      if (modifierToken->value == "?") modifier = PartModifier::Optional;
      if (modifierToken->value == "*") modifier = PartModifier::ZeroOrMore;
      if (modifierToken->value == "+") modifier = PartModifier::OneOrMore;
    }
    // Braces without a matcher or modifier change nothing, so their text rejoins the buffer:
    // "a{b}c" ends up as the single fixed text "abc".
    if (!nameToken && !regexpOrWildcard && modifier == PartModifier::None) {
      pendingFixedValue_ += prefix;
      return {};
    }
    if (Status flushed = flushPendingFixedValue(); !flushed) return flushed;
    if (!nameToken && !regexpOrWildcard) {
      // A group of plain text with a modifier, such as "{abc}?" (the suffix is empty here:
      // text after the prefix would have been read as part of it).
      if (prefix.empty()) return {};
      // An empty group such as "{}?" has already returned without adding a part.
      auto encoded = encode_(prefix);
      if (!encoded) return fail(encoded.error());
      Part part;
      part.type = PartType::FixedText;
      part.value = std::move(*encoded);
      part.modifier = modifier;
      parts_.push_back(std::move(part));
      return {};
    }
    std::string regexpValue;
    if (!regexpOrWildcard) {
      regexpValue = segmentWildcard_;
    } else if (regexpOrWildcard->type == TokenType::Asterisk) {
      regexpValue = kFullWildcardRegexp;
    } else {
      regexpValue = regexpOrWildcard->value;
    }
    Part part;
    part.type = PartType::Regexp;
    // A regexp written by hand that equals a built-in wildcard is stored as that wildcard, so
    // "(.*)" and "*" give the same part.
    if (regexpValue == segmentWildcard_) {
      part.type = PartType::SegmentWildcard;
      regexpValue.clear();
    } else if (regexpValue == kFullWildcardRegexp) {
      part.type = PartType::FullWildcard;
      regexpValue.clear();
    }
    if (nameToken) {
      part.name = nameToken->value;
    } else {
      part.name = std::to_string(nextNumericName_++);
    }
    const bool duplicate = std::any_of(parts_.begin(), parts_.end(),
                                       [&](const Part& other) { return other.name == part.name; });
    if (duplicate) return fail("invalid pattern: the group name \"" + part.name + "\" repeats");
    // Prefix and suffix are encoded before the part is stored, so a failure leaves no half-built
    // group in the list.
    auto encodedPrefix = encode_(prefix);
    if (!encodedPrefix) return fail(encodedPrefix.error());
    auto encodedSuffix = encode_(suffix);
    if (!encodedSuffix) return fail(encodedSuffix.error());
    part.value = std::move(regexpValue);
    part.modifier = modifier;
    part.prefix = std::move(*encodedPrefix);
    part.suffix = std::move(*encodedSuffix);
    parts_.push_back(std::move(part));
    return {};
  }

  std::vector<Token> tokens_;
  EncodingCallback encode_;
  // Held by reference: the options must outlive the parser.
  const PatternOptions& options_;
  std::string segmentWildcard_;
  std::vector<Part> parts_;
  // Literal text not yet encoded or stored as a part.
  std::string pendingFixedValue_;
  size_t index_ = 0;
  size_t nextNumericName_ = 0;
};

}  // namespace

PatternOptions defaultPatternOptions() { return {}; }
// Without a prefix character, the "." before a name stays fixed text, though a name still stops at
// the next ".".
PatternOptions hostnamePatternOptions() { return {".", "", false}; }
// The slash belongs to the group after it, so in "/:id?" the slash is optional together with the
// name.
PatternOptions pathnamePatternOptions() { return {"/", "/", false}; }

std::string_view modifierSuffix(PartModifier modifier) {
  switch (modifier) {
    case PartModifier::Optional:
      return "?";
    case PartModifier::ZeroOrMore:
      return "*";
    case PartModifier::OneOrMore:
      return "+";
    case PartModifier::None:
      break;
  }
  return "";
}

// An empty delimiter gives "[^]+?", which in ECMAScript syntax matches one or more of any
// character.
std::string segmentWildcardRegexp(const PatternOptions& options) {
  return "[^" + escapeRegexpString(options.delimiter) + "]+?";
}

Result<std::vector<Part>> parsePatternString(std::string_view input, const PatternOptions& options,
                                             EncodingCallback encode) {
  auto tokens = tokenize(decodeUtf8(input), TokenizePolicy::Strict);
  if (!tokens) return fail(tokens.error());
  return PatternParser(std::move(*tokens), options, encode).run();
}

// Parts must come in pattern order, since how one is written depends on its neighbours on both
// sides.
std::string generatePatternString(const std::vector<Part>& parts, const PatternOptions& options) {
  std::string result;
  // The options' prefix code point; U+FFFFFFFF (never a code point) when there is none.
  constexpr char32_t kNoCodePoint = 0xFFFFFFFF;
  const char32_t prefixCodePoint =
      options.prefix.empty() ? kNoCodePoint : firstCodePoint(options.prefix);
  for (size_t index = 0; index < parts.size(); ++index) {
    const Part& part = parts[index];
    const Part* previous = index > 0 ? &parts[index - 1] : nullptr;
    const Part* next = index + 1 < parts.size() ? &parts[index + 1] : nullptr;
    if (part.type == PartType::FixedText) {
      if (part.modifier == PartModifier::None) {
        result += escapePatternString(part.value);
      } else {
        result += "{" + escapePatternString(part.value) + "}";
        result += modifierSuffix(part.modifier);
      }
      continue;
    }
    // A leading digit marks a number given by addPart; such a group is written without ":name".
    const bool customName = !isAsciiDigit(static_cast<unsigned char>(part.name[0]));
    // A suffix, or a prefix other than the configured one, can only be expressed inside braces.
    bool needsGrouping =
        !part.suffix.empty() || (!part.prefix.empty() && part.prefix != options.prefix);
    if (!needsGrouping && customName && part.type == PartType::SegmentWildcard &&
        part.modifier == PartModifier::None && next && next->prefix.empty() &&
        next->suffix.empty()) {
      // Keep what follows from being read as part of this name (a name character) or as
      // this name's regular expression (a numbered group written as "(...)").
      if (next->type == PartType::FixedText) {
        // Name "a" before the text "b" becomes "{:a}b", because ":ab" would be a different name.
        needsGrouping = !next->value.empty() && isNameCodePoint(firstCodePoint(next->value), false);
      } else {
        needsGrouping = isAsciiDigit(static_cast<unsigned char>(next->name[0]));
      }
    }
    // Fixed text "/" before a group without a prefix is written "/{:id}" in a pathname; without
    // braces the slash would be read back as the group's prefix.
    if (!needsGrouping && part.prefix.empty() && previous &&
        previous->type == PartType::FixedText && !previous->value.empty() && prefixCodePoint != kNoCodePoint &&
        lastCodePoint(previous->value) == prefixCodePoint) {
      needsGrouping = true;
    }
    if (needsGrouping) result += "{";
    result += escapePatternString(part.prefix);
    if (customName) result += ":" + part.name;
    if (part.type == PartType::Regexp) {
      result += "(" + part.value + ")";
    } else if (part.type == PartType::SegmentWildcard && !customName) {
      // With no name to stand for it, the wildcard is spelled out as its regular expression.
      result += "(" + segmentWildcardRegexp(options) + ")";
    } else if (part.type == PartType::FullWildcard) {
      // Directly after a group without a modifier, "*" would be read as that group's modifier, so
      // the wildcard is written in full: "(x)(.*)" rather than "(x)*".
      if (!customName &&
          (!previous || previous->type == PartType::FixedText ||
           previous->modifier != PartModifier::None || needsGrouping || !part.prefix.empty())) {
        result += "*";
      } else {
        result += "(";
        result += kFullWildcardRegexp;
        result += ")";
      }
    }
    // Escaping the first suffix character ends the name: name "a" with suffix "b" is written
    // "{:a\b}".
    if (part.type == PartType::SegmentWildcard && customName && !part.suffix.empty() &&
        isNameCodePoint(firstCodePoint(part.suffix), false)) {
      result += "\\";
    }
    result += escapePatternString(part.suffix);
    if (needsGrouping) result += "}";
    result += modifierSuffix(part.modifier);
  }
  return result;
}

}  // namespace dovra::url::pattern
