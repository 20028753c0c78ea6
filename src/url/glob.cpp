/*
 * Compiles a glob pattern into a small automaton and runs text through it one character at a time,
 * without backtracking. The compiler decodes the pattern and emits instructions; a pattern without
 * wildcards drops the program and keeps plain text that is compared directly. Pattern and text go
 * through the same decoding, so an ill-formed byte equals only the same byte. When case is
 * ignored, literal characters in the program are folded at compile time and the text while
 * matching, so both sides must keep using the same folding.
 */
#include "url/glob.h"

#include <utility>

#include "support/utf8.h"
#include "url/icu.h"

namespace dovra::url {
namespace {

// Bytes that are not valid UTF-8 decode to values above the Unicode range, one per byte, so
// that they stay distinct from every code point and from each other.
constexpr char32_t kInvalidByteBase = 0x110000;

// Decodes the code point starting at `text[pos]` and advances `pos` past it; a byte that
// does not start a well-formed sequence decodes alone.
char32_t nextCharacter(std::string_view text, size_t& pos) {
  if (auto c = utf8::decodeWellFormedAt(text, pos)) return *c;
  // The failed decode left `pos` unmoved, so this reads the offending byte itself: 0xFF becomes
  // 0x1100FF.
  return kInvalidByteBase + static_cast<unsigned char>(text[pos++]);
}

std::u32string decodeAll(std::string_view text) {
  std::u32string out;
  out.reserve(text.size());
  for (size_t pos = 0; pos < text.size();) out.push_back(nextCharacter(text, pos));
  return out;
}

char32_t foldCase(char32_t c) {
  // Values for raw bytes are not code points, so they bypass ICU and stay as they are.
  if (c >= kInvalidByteBase) return c;
  return static_cast<char32_t>(u_foldCase(static_cast<UChar32>(c), U_FOLD_CASE_DEFAULT));
}

}  // namespace

// Turns the pattern into a Thompson automaton (see Glob::Instruction).
class GlobCompiler {
 public:
  GlobCompiler(std::string_view pattern, GlobOptions options)
      : source_(pattern), pattern_(decodeAll(pattern)), options_(options) {}

  Result<Glob> compile() {
    Glob glob;
    glob.pattern_ = std::string(source_);
    glob.options_ = options_;
    bool hasWildcard = false;
    // The characters as written, before folding, in case the whole pattern turns out to be
    // literal.
    std::u32string literal;
    bool previousWasSlash = false;  // the last thing emitted was a literal "/"
    for (size_t i = 0; i < pattern_.size();) {
      const char32_t c = pattern_[i];
      if (c == U'\\') {
        if (i + 1 == pattern_.size()) return error("it ends with a lone backslash");
        // Whatever follows a backslash is literal, so "\*" matches a star and does not count as a
        // wildcard.
        emitChar(glob, pattern_[i + 1], literal);
        previousWasSlash = pattern_[i + 1] == U'/';
        i += 2;
        continue;
      }
      if (c == U'?') {
        hasWildcard = true;
        glob.program_.push_back({Op::AnyChar});
        previousWasSlash = false;
        ++i;
        continue;
      }
      if (c == U'*') {
        hasWildcard = true;
        size_t end = i;
        while (end < pattern_.size() && pattern_[end] == U'*') ++end;
        const bool wholeComponent =
            (i == 0 || previousWasSlash) && (end == pattern_.size() || pattern_[end] == U'/');
        if (options_.literalSeparator && end - i >= 2 && wholeComponent) {
          if (end < pattern_.size()) {
            emitComponentsWithSlash(glob);  // "**/": zero or more "component/"
            ++end;                          // the "/" is part of the repetition
          } else {
            emitLoop(glob, Op::AnyCrossing);  // a trailing "**": everything below
          }
        } else {
          // The whole run of stars becomes one loop, as more loops would match nothing further.
          // Whether it may pass "/" is decided at match time by literalSeparator.
          emitLoop(glob, Op::AnyChar);
        }
        previousWasSlash = false;
        i = end;
        continue;
      }
      if (c == U'[') {
        hasWildcard = true;
        auto next = parseClass(glob, i);
        if (!next) return fail(next.error());
        i = *next;
        previousWasSlash = false;
        continue;
      }
      emitChar(glob, c, literal);
      previousWasSlash = c == U'/';
      ++i;
    }
    glob.program_.push_back({Op::Match});
    // Without wildcards a direct comparison gives the answer, so the program is discarded. A class
    // counts as a wildcard even with one member, as in "[a]".
    if (!hasWildcard) {
      glob.literal_ = true;
      for (const char32_t c : literal) appendCharacter(glob.literalText_, c);
      glob.program_.clear();
    }
    return glob;
  }

 private:
  using Op = Glob::Instruction::Op;

  Unexpected<std::string> error(std::string_view reason) const {
    return fail("invalid glob pattern \"" + std::string(source_) + "\": " + std::string(reason));
  }

  static void appendCharacter(std::string& out, char32_t c) {
    if (c >= kInvalidByteBase) {
      out.push_back(static_cast<char>(c - kInvalidByteBase));  // a raw byte kept as is
    } else {
      utf8::append(out, c);
    }
  }

  void emitChar(Glob& glob, char32_t c, std::u32string& literal) const {
    glob.program_.push_back({Op::Char, options_.caseInsensitive ? foldCase(c) : c});
    literal.push_back(c);
  }

  // x* as: L: split(L+1, L+3); L+1: x; L+2: jump L
  static void emitLoop(Glob& glob, Op op) {
    // Targets are absolute indices. With `start` at 4 the split leads to 5 or 7, where 7 is
    // whatever is emitted next; the closing Match guarantees that something is.
    const auto start = static_cast<uint32_t>(glob.program_.size());
    glob.program_.push_back({Op::Split, start + 1, start + 3});
    glob.program_.push_back({op});
    glob.program_.push_back({Op::Jump, start});
  }

  // (x* "/")? with x any character, "/" included: zero or more whole components, each
  // followed by its separator.
  static void emitComponentsWithSlash(Glob& glob) {
    const auto start = static_cast<uint32_t>(glob.program_.size());
    glob.program_.push_back({Op::Split, start + 1, start + 5});
    emitLoop(glob, Op::AnyCrossing);
    glob.program_.push_back({Op::Char, U'/'});
  }

  // Parses the class that starts at pattern_[start] ("[") and returns the index after it.
  Result<size_t> parseClass(Glob& glob, size_t start) {
    Glob::CharClass charClass;
    size_t i = start + 1;
    if (i < pattern_.size() && (pattern_[i] == U'!' || pattern_[i] == U'^')) {
      charClass.negated = true;
      ++i;
    }
    // A "]" in first place is a member, not the end: "[]a]" holds "]" and "a".
    bool first = true;
    while (true) {
      if (i >= pattern_.size()) return error("a character class is not closed");
      if (pattern_[i] == U']' && !first) break;
      first = false;
      auto low = classMember(i);
      if (!low) return fail(low.error());
      char32_t high = *low;
      // A "-" right before the closing "]" makes no range and is read as a member in the next
      // round: "[a-]" holds "a" and "-".
      if (i + 1 < pattern_.size() && pattern_[i] == U'-' && pattern_[i + 1] != U']') {
        ++i;
        auto end = classMember(i);
        if (!end) return fail(end.error());
        high = *end;
        if (high < *low) return error("a character class has a reversed range");
      }
      charClass.ranges.emplace_back(*low, high);
    }
    // The instruction stores the index the class is about to get, so the size must be read before
    // the push_back.
    glob.program_.push_back({Op::Class, static_cast<char32_t>(glob.classes_.size())});
    glob.classes_.push_back(std::move(charClass));
    return i + 1;
  }

  Result<char32_t> classMember(size_t& i) const {
    if (pattern_[i] == U'\\') {
      if (i + 1 >= pattern_.size()) return error("a character class is not closed");
      // `i` moves past both characters first, which leaves the escaped one at i - 1.
      i += 2;
      return pattern_[i - 1];
    }
    return pattern_[i++];
  }

  // A view of the caller's pattern, which must outlive the compiler; error messages and
  // Glob::pattern_ are made from it.
  std::string_view source_;
  std::u32string pattern_;
  GlobOptions options_;
};

Result<Glob> Glob::compile(std::string_view pattern, GlobOptions options) {
  return GlobCompiler(pattern, options).compile();
}

bool Glob::matches(std::string_view text) const {
  return literal_ ? matchesLiteral(text) : runAutomaton(text);
}

bool Glob::matchesLiteral(std::string_view text) const {
  if (!options_.caseInsensitive) return text == literalText_;
  size_t a = 0;
  size_t b = 0;
  while (a < literalText_.size() && b < text.size()) {
    // Both sides advance by characters, not bytes, because case partners can differ in length: the
    // Kelvin sign (U+212A) takes 3 bytes and folds to the one-byte "k".
    if (foldCase(nextCharacter(literalText_, a)) != foldCase(nextCharacter(text, b))) {
      return false;
    }
  }
  // Both must end together; otherwise one is only a prefix of the other.
  return a == literalText_.size() && b == text.size();
}

bool Glob::sameCharacter(char32_t patternChar, char32_t textChar) const {
  // emitChar has already folded the pattern's character, so only the text's is folded here.
  return patternChar == (options_.caseInsensitive ? foldCase(textChar) : textChar);
}

// Applies to wildcards and classes only: a "/" or a leading "." written literally in the pattern
// is a Char instruction and skips these limits.
bool Glob::wildcardMayConsume(char32_t c, bool atComponentStart, bool crossesSeparator) const {
  if (c == U'/' && options_.literalSeparator && !crossesSeparator) return false;
  return !(c == U'.' && atComponentStart && options_.requireLiteralLeadingDot);
}

bool Glob::classContains(const CharClass& charClass, char32_t c) const {
  const auto inRanges = [&](char32_t x) {
    for (const auto& [low, high] : charClass.ranges) {
      if (x >= low && x <= high) return true;
    }
    return false;
  };
  bool found = inRanges(c);
  // Ranges are stored as written, not folded, so the character's other cases are tried against
  // them: "[A-Z]" accepts "q" through its upper case.
  if (!found && options_.caseInsensitive && c < kInvalidByteBase) {
    const auto cp = static_cast<UChar32>(c);
    found = inRanges(static_cast<char32_t>(u_tolower(cp))) ||
            inRanges(static_cast<char32_t>(u_toupper(cp))) || inRanges(foldCase(c));
  }
  // Negation is applied last, after the other cases were tried, so "[!a]" also refuses "A" when
  // case is ignored.
  return found != charClass.negated;
}

bool Glob::runAutomaton(std::string_view text) const {
  // Pike-style simulation: the set of live instructions before each character.
  const size_t size = program_.size();
  std::vector<uint32_t> current;
  std::vector<uint32_t> next;
  // Because `step` grows with each character, old marks expire without clearing. Each instruction
  // enters a list at most once per step, which bounds the work by text length times program size.
  std::vector<size_t> seenAt(size, SIZE_MAX);  // step at which an instruction was queued
  std::vector<uint32_t> pending;
  current.reserve(size);
  next.reserve(size);

  // Adds `pc` and everything reachable from it without consuming input.
  const auto addState = [&](std::vector<uint32_t>& list, uint32_t pc, size_t step) {
    pending.push_back(pc);
    while (!pending.empty()) {
      const uint32_t at = pending.back();
      pending.pop_back();
      if (seenAt[at] == step) continue;
      seenAt[at] = step;
      const Instruction& instruction = program_[at];
      if (instruction.op == Instruction::Op::Jump) {
        pending.push_back(static_cast<uint32_t>(instruction.value));
      } else if (instruction.op == Instruction::Op::Split) {
        pending.push_back(instruction.alternative);
        pending.push_back(static_cast<uint32_t>(instruction.value));
      } else {
        list.push_back(at);
      }
    }
  };

  size_t step = 0;
  addState(current, 0, step);
  char32_t previous = 0;
  // An empty set means no path is left, so the rest of the text need not be read.
  for (size_t pos = 0; pos < text.size() && !current.empty();) {
    // Must be worked out before nextCharacter moves `pos`.
    const bool atComponentStart = pos == 0 || previous == U'/';
    const char32_t c = nextCharacter(text, pos);
    ++step;
    next.clear();
    for (const uint32_t pc : current) {
      const Instruction& instruction = program_[pc];
      bool consumed = false;
      switch (instruction.op) {
        case Instruction::Op::Char:
          consumed = sameCharacter(instruction.value, c);
          break;
        case Instruction::Op::AnyChar:
          consumed = wildcardMayConsume(c, atComponentStart, false);
          break;
        case Instruction::Op::AnyCrossing:
          consumed = wildcardMayConsume(c, atComponentStart, true);
          break;
        case Instruction::Op::Class:
          consumed = wildcardMayConsume(c, atComponentStart, false) &&
                     classContains(classes_[instruction.value], c);
          break;
        // Match consumes nothing, so a path that reaches it with text left over dies here.
        default:
          break;
      }
      if (consumed) addState(next, pc + 1, step);
    }
    current.swap(next);
    previous = c;
  }
  // The text is used up or no path survived; Match counts only now, so the pattern has to cover
  // the whole text.
  for (const uint32_t pc : current) {
    if (program_[pc].op == Instruction::Op::Match) return true;
  }
  return false;
}

}  // namespace dovra::url
