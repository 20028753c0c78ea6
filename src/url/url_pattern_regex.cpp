/*
 * Compiles ECMAScript regular expressions by rewriting them in ICU's syntax, then matches with
 * ICU. The translator is a recursive descent parser that checks the grammar and appends ICU text
 * as it reads; classes are returned as strings instead, because set operations have to combine
 * them. Compiling turns that text into UTF-16 and opens an ICU expression. Each match clones the
 * expression, runs it over a UTF-16 copy of the input and converts the captured slices back to
 * UTF-8. Syntax errors surface when compiling, whereas a failure during matching reads as no
 * match.
 */
#include "url/url_pattern_regex.h"

#include <algorithm>
#include <climits>
#include <cstdint>
#include <cstdio>

#include "url/icu.h"
#include "url/url_pattern_text.h"

namespace dovra::url::pattern {
namespace {

constexpr char32_t kNone = 0xFFFFFFFF;  // "no character" for peeking past the end

// ECMAScript's sets, written for ICU.
constexpr std::string_view kDot = "[^\\x{A}\\x{D}\\x{2028}\\x{2029}]";
// Excludes every code point and so matches nothing, which is what "[]" means in ECMAScript.
constexpr std::string_view kEmptySet = "[^\\x{0}-\\x{10FFFF}]";
// These lists carry no brackets so that they fit into both "[...]" and "[^...]". ICU's own \d
// would also accept digits of other scripts.
constexpr std::string_view kDigits = "0-9";
constexpr std::string_view kWhiteSpace =
    "\\x{9}-\\x{D}\\x{20}\\x{A0}\\x{1680}\\x{2000}-\\x{200A}\\x{2028}\\x{2029}\\x{202F}"
    "\\x{205F}\\x{3000}\\x{FEFF}";
constexpr std::string_view kWordCharacters = "A-Za-z0-9_";
// With case-insensitive matching, ECMAScript's \w also covers the two characters whose
// simple case folding is an ASCII letter: U+017F (long s) and U+212A (Kelvin sign).
constexpr std::string_view kWordCharactersIgnoringCase = "A-Za-z0-9_\\x{17F}\\x{212A}";

// Deepest nesting of groups and classes; the translation recurses once per level.
constexpr size_t kMaxNesting = 200;

// Limit on ICU's matching work, in units of about ten thousand steps; a match that runs
// into it counts as no match rather than hanging the caller.
constexpr int32_t kMatchTimeLimit = 100;

// The set ends at its terminating zero, so neither U+0000 nor kNone is ever found.
bool contains(std::u32string_view set, char32_t c) {
  return set.find(c) != std::u32string_view::npos;
}
bool isSyntaxCharacter(char32_t c) { return contains(U"^$\\.*+?()[]{}|", c); }
// These must be escaped to stand for themselves in a class; the next set holds those that may be,
// and the one after it those that must not appear doubled.
bool isClassSetSyntaxCharacter(char32_t c) { return contains(U"()[]{}/-\\|", c); }
bool isClassSetReservedPunctuator(char32_t c) { return contains(U"&-!#%,:;<=>@`~", c); }
bool isDoublePunctuatorCharacter(char32_t c) { return contains(U"&!#$%*+,.:;<=>?@^`~", c); }
bool isAsciiLetter(char32_t c) { return (c >= U'a' && c <= U'z') || (c >= U'A' && c <= U'Z'); }
// Gives -1 for kNone too, so callers can test a peeked character without checking for the end.
int hexValue(char32_t c) {
  if (c >= U'0' && c <= U'9') return static_cast<int>(c - U'0');
  if (c >= U'a' && c <= U'f') return static_cast<int>(c - U'a' + 10);
  if (c >= U'A' && c <= U'F') return static_cast<int>(c - U'A' + 10);
  return -1;
}

// One code point written so that ICU reads it literally, inside or outside a set.
std::string icuLiteral(char32_t c) {
  // Everything but ASCII letters and digits becomes a hex escape, "-" for example "\x{2D}", so no
  // punctuation can act as ICU syntax.
  if (isAsciiLetter(c) || isAsciiDigit(c)) return std::string(1, static_cast<char>(c));
  char buffer[16];
  std::snprintf(buffer, sizeof buffer, "\\x{%X}", static_cast<unsigned>(c));
  return buffer;
}

// An operand of a class: a single character (which may start a range) or a whole set.
struct ClassOperand {
  std::string set;  // ICU set syntax, when this is not a single character
  // Any value but kNone means the operand is this character and the set string is unused.
  char32_t single = kNone;

  // Operands of "&&" and "--" are written as bracketed sets, so a single "a" becomes "[a]"; in a
  // union the bare character is enough.
  std::string asSet() const { return single == kNone ? set : "[" + icuLiteral(single) + "]"; }
  std::string asMember() const { return single == kNone ? set : icuLiteral(single); }
};

// Each parsing method starts at pos_ and leaves it just behind what it read. An instance
// translates one source, since its output and counters are not reset.
class Translator {
 public:
  Translator(std::string_view source, bool ignoreCase)
      : source_(decodeUtf8(source)), ignoreCase_(ignoreCase) {}

  Result<IcuRegexSource> run() {
    if (Status status = disjunction(); !status) return fail(status.error());
    // The top level stops early only at a ")", and here no group is open to take it.
    if (pos_ != source_.size()) return error("unmatched \")\"");
    // Checked at the end because a backreference may come before its group, as in "\1(a)".
    if (highestBackreference_ > groupCount_) return error("a backreference has no group");
    return IcuRegexSource{std::move(out_), groupCount_};
  }

 private:
  Unexpected<std::string> error(std::string_view reason) const {
    return fail("invalid regular expression: " + std::string(reason));
  }

  bool atEnd() const { return pos_ >= source_.size(); }
  char32_t peek(size_t ahead = 0) const {
    return pos_ + ahead < source_.size() ? source_[pos_ + ahead] : kNone;
  }
  bool startsQuantifier(char32_t c) const {
    return c == U'*' || c == U'+' || c == U'?' || c == U'{';
  }

  Status disjunction() {
    if (Status status = alternative(); !status) return status;
    while (peek() == U'|') {
      ++pos_;
      out_ += '|';
      if (Status status = alternative(); !status) return status;
    }
    return {};
  }

  // May read nothing, so "a||b" and "()" are accepted. A ")" is left for closeGroup or run to deal
  // with.
  Status alternative() {
    while (!atEnd() && peek() != U'|' && peek() != U')') {
      if (Status status = term(); !status) return status;
    }
    return {};
  }

  // Assertions are handled here because they take no quantifier; everything else is an atom with
  // an optional quantifier.
  Status term() {
    const char32_t c = peek();
    bool assertion = true;
    if (c == U'^') {
      ++pos_;
      out_ += '^';
    } else if (c == U'$') {
      ++pos_;
      out_ += "\\z";  // ICU's "$" would also match before a final line terminator
    } else if (c == U'\\' && (peek(1) == U'b' || peek(1) == U'B')) {
      const bool negated = peek(1) == U'B';
      pos_ += 2;
      out_ += wordBoundary(negated);
    } else if (c == U'(' && peek(1) == U'?' &&
               (peek(2) == U'=' || peek(2) == U'!' ||
                (peek(2) == U'<' && (peek(3) == U'=' || peek(3) == U'!')))) {
      const size_t openLength = peek(2) == U'<' ? 4 : 3;
      // ICU writes lookarounds the same way, so the opening is copied: four characters for "(?<="
      // and "(?<!", three for "(?=" and "(?!".
      out_ += encodeUtf8(source_.substr(pos_, openLength));
      pos_ += openLength;
      if (Status status = closeGroup(); !status) return status;
    } else {
      assertion = false;
      if (Status status = atom(); !status) return status;
      return quantifier();
    }
    if (assertion && startsQuantifier(peek())) return error("nothing to repeat");
    return {};
  }

  // ECMAScript's \b and \B look at its own (ASCII) word characters.
  std::string wordBoundary(bool negated) const {
    // A boundary has a word character on exactly one side; the negated form has one on both sides
    // or on neither. The outer "(?:" keeps the "|" from splitting the surrounding pattern.
    const std::string word =
        "[" + std::string(ignoreCase_ ? kWordCharactersIgnoringCase : kWordCharacters) + "]";
    if (negated) {
      return "(?:(?<=" + word + ")(?=" + word + ")|(?<!" + word + ")(?!" + word + "))";
    }
    return "(?:(?<=" + word + ")(?!" + word + ")|(?<!" + word + ")(?=" + word + "))";
  }

  // Counts one level of nesting for as long as it lives.
  class NestingLevel {
   public:
    // The destructor lowers the depth on each way out, error returns included.
    explicit NestingLevel(size_t& depth) : depth_(depth) { ++depth_; }
    ~NestingLevel() { --depth_; }
    NestingLevel(const NestingLevel&) = delete;
    NestingLevel& operator=(const NestingLevel&) = delete;
    // Level 200 is still accepted and level 201 is not. Groups, lookarounds and classes share the
    // one counter.
    bool tooDeep() const { return depth_ > kMaxNesting; }

   private:
    size_t& depth_;
  };

  // The rest of a group after its opening: the disjunction and the ")".
  Status closeGroup() {
    // The caller has already written the opening to the output, so only the body and the ")" are
    // added here.
    const NestingLevel level(nesting_);
    if (level.tooDeep()) return error("groups are nested too deeply");
    if (Status status = disjunction(); !status) return status;
    if (peek() != U')') return error("a group is not closed");
    ++pos_;
    out_ += ')';
    return {};
  }

  Status atom() {
    // Reading without a bounds check works because alternative() calls term() only before the end,
    // and it stops at "|" and ")" itself.
    const char32_t c = source_[pos_];
    switch (c) {
      case U'.':
        ++pos_;
        out_ += kDot;
        return {};
      case U'(':
        return group();
      case U'[': {
        ++pos_;
        auto set = characterClass();
        if (!set) return fail(set.error());
        out_ += *set;
        return {};
      }
      case U'\\':
        return atomEscape();
      case U'*':
      case U'+':
      case U'?':
      case U'{':
        return error("nothing to repeat");
      // ECMAScript's Unicode modes do not allow an unescaped "}" or "]" outside a class.
      case U'}':
      case U']':
        return error("a lone \"" + encodeUtf8(std::u32string(1, c)) + "\"");
      default:
        ++pos_;
        appendLiteral(c);
        return {};
    }
  }

  // Under case-insensitive matching a one-character set gets simple case folding; ICU
  // would fold a plain literal fully (so that "ss" would match "ß").
  void appendLiteral(char32_t c) {
    if (ignoreCase_) {
      out_ += "[" + icuLiteral(c) + "]";
    } else {
      out_ += icuLiteral(c);
    }
  }

  Status group() {
    ++pos_;  // "("
    if (peek() == U'?') {
      // Lookarounds were taken in term(), so the only valid form left here is "(?:".
      if (peek(1) != U':') {
        if (peek(1) == U'<') return error("named groups are not supported");
        return error("invalid group");
      }
      pos_ += 2;
      out_ += "(?:";
    } else {
      // Only groups that capture in the source are counted. The groups the translator adds itself
      // are written "(?:", so ICU's numbering equals the source's.
      ++groupCount_;
      out_ += '(';
    }
    return closeGroup();
  }

  Status quantifier() {
    const char32_t c = peek();
    if (c == U'*' || c == U'+' || c == U'?') {
      ++pos_;
      out_ += static_cast<char>(c);
    } else if (c == U'{') {
      ++pos_;
      auto min = decimal();
      if (!min) return error("incomplete quantifier");
      // Bounds are written anew from their values, so "{007}" becomes "{7}". "{2,}" has no upper
      // bound, and "{3,1}" is an error.
      std::string text = "{" + std::to_string(*min);
      if (peek() == U',') {
        ++pos_;
        text += ',';
        if (peek() != U'}') {
          auto max = decimal();
          if (!max) return error("incomplete quantifier");
          if (*max < *min) return error("numbers out of order in a quantifier");
          text += std::to_string(*max);
        }
      }
      if (peek() != U'}') return error("incomplete quantifier");
      ++pos_;
      out_ += text + "}";
    } else {
      return {};
    }
    // A "?" after a quantifier makes it lazy and means the same to ICU.
    if (peek() == U'?') {
      ++pos_;
      out_ += '?';
    }
    // ICU would take "a++" as a possessive quantifier, so a second sign must not reach it.
    if (startsQuantifier(peek())) return error("nothing to repeat");
    return {};
  }

  // Digits of a quantifier or a backreference; saturates instead of overflowing (ICU then
  // rejects the large bound).
  std::optional<uint64_t> decimal() {
    if (!isAsciiDigit(peek())) return std::nullopt;
    uint64_t value = 0;
    while (isAsciiDigit(peek())) {
      // The value stays within 32 bits after each step, so the next multiplication by ten fits
      // easily in 64 bits.
      value = std::min<uint64_t>(value * 10 + (source_[pos_++] - U'0'), UINT32_MAX);
    }
    return value;
  }

  Status atomEscape() {
    ++pos_;  // "\"
    if (atEnd()) return error("\\ at the end of the pattern");
    const char32_t c = peek();
    if (c >= U'1' && c <= U'9') {
      // All following digits belong to the number: "\12" refers to group 12, not to group 1
      // followed by a "2".
      const uint64_t number = *decimal();
      highestBackreference_ = std::max<uint64_t>(highestBackreference_, number);
      // The group keeps the number apart from whatever is written after it.
      out_ += "(?:\\" + std::to_string(number) + ")";
      return {};
    }
    if (c == U'k') return error("named backreferences are not supported");
    if (contains(U"dDsSwWpP", c)) {
      ++pos_;
      auto set = characterClassEscape(c);
      if (!set) return fail(set.error());
      out_ += *set;
      return {};
    }
    // What remains stands for a single character and follows the same case rule as an unescaped
    // one.
    auto character = characterEscape(false);
    if (!character) return fail(character.error());
    appendLiteral(*character);
    return {};
  }

  // After the "\": control, hex, Unicode and identity escapes.
  Result<char32_t> characterEscape(bool inClass) {
    // Both callers have checked that a character follows the backslash.
    const char32_t c = source_[pos_++];
    switch (c) {
      case U'f':
        return char32_t{0x0C};
      case U'n':
        return char32_t{0x0A};
      case U'r':
        return char32_t{0x0D};
      case U't':
        return char32_t{0x09};
      case U'v':
        return char32_t{0x0B};
      case U'c':
        if (!isAsciiLetter(peek())) return error("invalid control escape");
        // The remainder maps both cases of a letter to the same control character: "\cJ" and "\cj"
        // give 74 % 32 = 106 % 32 = 10, a line feed.
        return static_cast<char32_t>(source_[pos_++] % 32);
      case U'0':
        // "\01" would be an old octal escape, which the Unicode modes refuse.
        if (isAsciiDigit(peek())) return error("invalid decimal escape");
        return char32_t{0};
      case U'x': {
        // Both digits are checked before the position moves: "\x41" gives 4 * 16 + 1 = 65, the
        // letter "A".
        const int high = hexValue(peek());
        const int low = hexValue(peek(1));
        if (high < 0 || low < 0) return error("invalid hexadecimal escape");
        pos_ += 2;
        return static_cast<char32_t>(high * 16 + low);
      }
      case U'u':
        return unicodeEscape();
      default:
        // Only characters with a syntactic meaning may be escaped as themselves, so "\a" is an
        // error; "\-" is valid only inside a class.
        if (isSyntaxCharacter(c) || c == U'/' || (inClass && c == U'-')) return c;
        return error("invalid escape");
    }
  }

  // After "\u": "{hex}" or four hex digits, a surrogate pair written as two escapes joined.
  Result<char32_t> unicodeEscape() {
    if (peek() == U'{') {
      ++pos_;
      uint32_t value = 0;
      size_t digits = 0;
      while (hexValue(peek()) >= 0) {
        value = value * 16 + static_cast<uint32_t>(hexValue(source_[pos_++]));
        // Testing after each digit also keeps the next multiplication by 16 within 32 bits,
        // however many digits follow.
        if (value > 0x10FFFF) return error("invalid Unicode escape");
        ++digits;
      }
      if (digits == 0 || peek() != U'}') return error("invalid Unicode escape");
      ++pos_;
      return static_cast<char32_t>(value);
    }
    // Reads four digits at an offset without consuming them, so a failed try leaves the position
    // alone.
    auto fourHex = [this](size_t at) -> std::optional<char32_t> {
      char32_t value = 0;
      for (size_t i = 0; i < 4; ++i) {
        const int digit = hexValue(peek(at + i));
        if (digit < 0) return std::nullopt;
        value = value * 16 + static_cast<char32_t>(digit);
      }
      return value;
    };
    const auto lead = fourHex(0);
    if (!lead) return error("invalid Unicode escape");
    pos_ += 4;
    if (*lead >= 0xD800 && *lead <= 0xDBFF && peek() == U'\\' && peek(1) == U'u') {
      // The position is at the second backslash here, so its digits start two characters on.
      const auto trail = fourHex(2);
      if (trail && *trail >= 0xDC00 && *trail <= 0xDFFF) {
        pos_ += 6;
        return 0x10000 + ((*lead - 0xD800) << 10) + (*trail - 0xDC00);
      }
    }
    // A surrogate without a partner is returned as it is. A following escape that is no trail
    // surrogate has not been consumed and is read separately.
    return *lead;
  }

  // After "\d", "\s", "\w", "\p" and their upper-case forms: an ICU set.
  Result<std::string> characterClassEscape(char32_t kind) {
    switch (kind) {
      case U'd':
        return "[" + std::string(kDigits) + "]";
      case U'D':
        return "[^" + std::string(kDigits) + "]";
      case U's':
        return "[" + std::string(kWhiteSpace) + "]";
      case U'S':
        return "[^" + std::string(kWhiteSpace) + "]";
      case U'w':
      case U'W': {
        const std::string_view word = ignoreCase_ ? kWordCharactersIgnoringCase : kWordCharacters;
        return (kind == U'w' ? "[" : "[^") + std::string(word) + "]";
      }
      default:
        break;
    }
    // \p{Name} or \p{Name=Value}
    if (peek() != U'{') return error("invalid property escape");
    ++pos_;
    std::string name;
    while (!atEnd() && peek() != U'}') {
      const char32_t c = source_[pos_++];
      // With only these characters admitted, the name cannot close the braces or bring in other
      // ICU syntax. Whether the property exists is decided by ICU when the pattern is opened.
      if (!isAsciiLetter(c) && !isAsciiDigit(c) && c != U'_' && c != U'=') {
        return error("invalid property name");
      }
      name += static_cast<char>(c);
    }
    // Refuses a missing "}", an empty name, and a pair with an empty side or a second "=".
    if (atEnd() || name.empty() || name.front() == '=' || name.back() == '=' ||
        std::count(name.begin(), name.end(), '=') > 1) {
      return error("invalid property name");
    }
    ++pos_;  // "}"
    return (kind == U'p' ? "\\p{" : "\\P{") + name + "}";
  }

  // After "[": the class up to and including "]", as an ICU set.
  Result<std::string> characterClass() {
    // Nested classes come back here through classSetOperand, so the depth limit bounds that
    // recursion too.
    const NestingLevel level(nesting_);
    if (level.tooDeep()) return error("classes are nested too deeply");
    const bool negated = peek() == U'^';
    if (negated) ++pos_;
    auto body = classSetExpression();
    if (!body) return body;
    if (peek() != U']') return error("a character class is not closed");
    ++pos_;
    if (!negated) return body;
    // The body already has its own brackets, so "[^a]" becomes "[^[a]]" and the negation covers a
    // whole set operation as well.
    return "[^" + *body + "]";
  }

  bool atOperator(char32_t c) const { return peek() == c && peek(1) == c; }

  // A union ("ab", "a-z", "[..]"), an intersection ("A&&B") or a difference ("A--B").
  Result<std::string> classSetExpression() {
    // "[]" is valid and matches nothing; characterClass negates it for "[^]", which then matches
    // any character.
    if (peek() == U']') return std::string(kEmptySet);
    auto first = classSetOperand();
    if (!first) return fail(first.error());
    // The operator after the first operand fixes the kind for the whole class. Without ignoreCase,
    // "[\w--a]" becomes "[[A-Za-z0-9_]--[a]]".
    for (const char32_t op : {U'&', U'-'}) {
      if (!atOperator(op)) continue;
      std::string set = "[" + first->asSet();
      while (atOperator(op)) {
        pos_ += 2;
        if (peek() == op) return error("invalid set operation");
        auto operand = classSetOperand();
        if (!operand) return fail(operand.error());
        set += (op == U'&' ? "&&" : "--") + operand->asSet();
      }
      // Reached with input left when operators are mixed, as in "[a&&b--c]", or when a plain
      // operand follows; nested classes are needed for that.
      if (peek() != U']') return error("invalid set operation");
      return set + "]";
    }
    std::string set = "[";
    std::optional<ClassOperand> operand = std::move(*first);
    while (true) {
      // A hyphen makes a range only after a single character. Both ends must be single characters
      // in ascending order, so "a-\d" and "z-a" are errors.
      if (operand->single != kNone && peek() == U'-' && peek(1) != U'-') {
        ++pos_;
        auto end = classSetOperand();
        if (!end) return fail(end.error());
        if (end->single == kNone) return error("invalid character class range");
        if (end->single < operand->single) return error("range out of order in a class");
        set += icuLiteral(operand->single) + "-" + icuLiteral(end->single);
      } else {
        set += operand->asMember();
      }
      // At the end of the input the loop stops too, and characterClass then reports the missing
      // "]".
      if (atEnd() || peek() == U']') break;
      // An operator cannot follow a union: "[ab&&c]" has to be written "[[ab]&&c]".
      if (atOperator(U'&') || atOperator(U'-')) return error("invalid set operation");
      auto next = classSetOperand();
      if (!next) return fail(next.error());
      operand = std::move(*next);
    }
    return set + "]";
  }

  Result<ClassOperand> classSetOperand() {
    if (atEnd()) return error("a character class is not closed");
    const char32_t c = peek();
    if (c == U'[') {
      ++pos_;
      auto nested = characterClass();
      if (!nested) return fail(nested.error());
      return ClassOperand{std::move(*nested)};
    }
    if (c == U'\\') {
      ++pos_;
      if (atEnd()) return error("\\ at the end of the pattern");
      const char32_t escaped = peek();
      if (contains(U"dDsSwWpP", escaped)) {
        ++pos_;
        auto set = characterClassEscape(escaped);
        if (!set) return fail(set.error());
        return ClassOperand{std::move(*set)};
      }
      if (escaped == U'q') return error("string alternatives in classes are not supported");
      // Inside a class "\b" is the backspace character, not a word boundary.
      if (escaped == U'b') {
        ++pos_;
        return ClassOperand{{}, 0x08};
      }
      if (isClassSetReservedPunctuator(escaped)) {
        ++pos_;
        return ClassOperand{{}, escaped};
      }
      auto character = characterEscape(true);
      if (!character) return fail(character.error());
      return ClassOperand{{}, *character};
    }
    // A literal hyphen is among these, so it has to be written "\-".
    if (isClassSetSyntaxCharacter(c)) return error("a class character must be escaped");
    if (isDoublePunctuatorCharacter(c) && peek(1) == c) {
      return error("a doubled punctuator in a class must be escaped");
    }
    ++pos_;
    return ClassOperand{{}, c};
  }

  // Decoded to code points, so that positions count characters and not bytes.
  std::u32string source_;
  bool ignoreCase_;
  size_t pos_ = 0;
  std::string out_;
  size_t groupCount_ = 0;
  size_t nesting_ = 0;
  // Compared with groupCount_ once everything is read.
  uint64_t highestBackreference_ = 0;
};

}  // namespace

namespace {

struct RegexCloser {
  void operator()(URegularExpression* regex) const { uregex_close(regex); }
};
using RegexHandle = std::unique_ptr<URegularExpression, RegexCloser>;

// UTF-8 as ICU's UTF-16, ill-formed sequences as U+FFFD; nullopt when ICU fails.
std::optional<std::u16string> toUtf16(std::string_view utf8) {
  // ICU takes lengths as 32-bit signed numbers, so longer text is turned down before the casts
  // below.
  if (utf8.size() > INT32_MAX / 2) return std::nullopt;
  // UTF-16 never needs more code units than UTF-8 has bytes.
  std::u16string out(utf8.size(), u'\0');
  int32_t length = 0;
  UErrorCode status = U_ZERO_ERROR;
  u_strFromUTF8WithSub(out.data(), static_cast<int32_t>(out.size()), &length, utf8.data(),
                       static_cast<int32_t>(utf8.size()), 0xFFFD, nullptr, &status);
  // Plain ASCII fills the buffer exactly, leaving no room for a terminator. ICU reports that as a
  // warning, which U_FAILURE does not count.
  if (U_FAILURE(status)) return std::nullopt;
  out.resize(static_cast<size_t>(length));
  return out;
}

// A slice of UTF-16 as UTF-8; nullopt when ICU fails.
std::optional<std::string> toUtf8(std::u16string_view utf16) {
  // At most three bytes per UTF-16 code unit.
  std::string out(utf16.size() * 3, '\0');
  int32_t length = 0;
  UErrorCode status = U_ZERO_ERROR;
  u_strToUTF8WithSub(out.data(), static_cast<int32_t>(out.size()), &length, utf16.data(),
                     static_cast<int32_t>(utf16.size()), 0xFFFD, nullptr, &status);
  if (U_FAILURE(status)) return std::nullopt;
  out.resize(static_cast<size_t>(length));
  return out;
}

}  // namespace

// The compiled pattern is only read; each match works on a clone of it, which ICU makes
// for exactly this (a compiled expression shared between threads).
struct Regex::Impl {
  RegexHandle pattern;
  size_t groupCount = 0;
};

Result<IcuRegexSource> translateToIcu(std::string_view ecmaSource, bool ignoreCase) {
  return Translator(ecmaSource, ignoreCase).run();
}

Result<Regex> Regex::compile(std::string_view ecmaSource, bool ignoreCase) {
  auto translated = translateToIcu(ecmaSource, ignoreCase);
  if (!translated) return fail(translated.error());
  auto pattern = toUtf16(translated->pattern);
  if (!pattern) return fail(std::string("invalid regular expression: not convertible"));
  UErrorCode status = U_ZERO_ERROR;
  UParseError parseError;
  // Must agree with the ignoreCase given to the translator, which wrote literals and word
  // characters to suit it.
  const uint32_t flags = ignoreCase ? UREGEX_CASE_INSENSITIVE : 0;
  RegexHandle compiled(uregex_open(pattern->data(), static_cast<int32_t>(pattern->size()), flags,
                                   &parseError, &status));
  // Catches what the translator lets through, such as unknown property names or bounds too large
  // for ICU.
  if (U_FAILURE(status) || !compiled) {
    return fail(std::string("invalid regular expression: ") + u_errorName(status));
  }
  auto impl = std::make_shared<Impl>();
  impl->pattern = std::move(compiled);
  impl->groupCount = translated->groupCount;
  return Regex(std::move(impl));
}

size_t Regex::groupCount() const { return impl_->groupCount; }

// Does the full work of exec, including the conversion of the captures.
bool Regex::test(std::string_view input) const { return exec(input).has_value(); }

// An empty result stands for no match as well as for a failed conversion, an ICU error or the time
// limit. The search is not anchored: a pattern that must cover the whole input needs its own "^"
// and "$".
std::optional<RegexGroups> Regex::exec(std::string_view input) const {
  if (input.size() > INT32_MAX) return std::nullopt;
  // ICU keeps a pointer to this text instead of copying it, so it has to live as long as the
  // matcher.
  const auto text = toUtf16(input);
  if (!text) return std::nullopt;
  UErrorCode status = U_ZERO_ERROR;
  RegexHandle matcher(uregex_clone(impl_->pattern.get(), &status));
  if (U_FAILURE(status) || !matcher) return std::nullopt;
  uregex_setText(matcher.get(), text->data(), static_cast<int32_t>(text->size()), &status);
  // ICU functions do nothing once the status holds an error, so one check after both calls is
  // enough.
  uregex_setTimeLimit(matcher.get(), kMatchTimeLimit, &status);
  if (U_FAILURE(status)) return std::nullopt;
  const bool found = uregex_findNext(matcher.get(), &status);
  // Running into the time limit shows up here as a failure status.
  if (U_FAILURE(status) || !found) return std::nullopt;
  RegexGroups groups(impl_->groupCount);
  for (size_t i = 0; i < groups.size(); ++i) {
    // ICU's group 0 is the whole match, which is not returned; groups[0] holds the first capture.
    const auto group = static_cast<int32_t>(i + 1);
    const int32_t start = uregex_start(matcher.get(), group, &status);
    const int32_t end = uregex_end(matcher.get(), group, &status);
    if (U_FAILURE(status)) return std::nullopt;
    if (start < 0 || end < start) continue;  // the group took no part in the match
    auto value = toUtf8(std::u16string_view(*text).substr(static_cast<size_t>(start),
                                                          static_cast<size_t>(end - start)));
    if (!value) return std::nullopt;
    groups[i] = std::move(*value);
  }
  return groups;
}

}  // namespace dovra::url::pattern
