/*
 * Splits a pattern, given as code points, into tokens in one left-to-right pass. The main loop
 * reads one code point and dispatches on it; escapes, names and regular expressions then read
 * further ahead on their own. The start of the current token stays fixed while the read position
 * moves, and adding a token moves the start past it. Malformed input either stops the pass with an
 * error or becomes an invalid-character token, depending on the policy.
 */
#include "url/url_pattern_tokenizer.h"

#include "url/url_pattern_text.h"

namespace dovra::url::pattern {
namespace {

// Holds a view of the input, so the caller's buffer must outlive it; the tokens own their text. An
// instance is good for one run, since run() moves the token list out.
class Tokenizer {
 public:
  Tokenizer(std::u32string_view input, TokenizePolicy policy) : input_(input), policy_(policy) {}

  Result<std::vector<Token>> run() {
    // Terminates because a successful readToken() adds a token whose next position lies beyond
    // index_.
    while (index_ < input_.size()) {
      seekAndGetNextCodePoint(index_);
      Status step = readToken();
      if (!step) return fail(step.error());
    }
    // Here index_ equals the input size, so End has an empty value and an empty input yields just
    // this token.
    addToken(TokenType::End, index_, index_, 0);
    return std::move(tokens_);
  }

 private:
  Status readToken() {
    switch (codePoint_) {
      case U'*':
        addTokenWithDefaultPositionAndLength(TokenType::Asterisk);
        return {};
      case U'+':
      case U'?':
        addTokenWithDefaultPositionAndLength(TokenType::OtherModifier);
        return {};
      case U'\\':
        return readEscape();
      case U'{':
        addTokenWithDefaultPositionAndLength(TokenType::Open);
        return {};
      case U'}':
        addTokenWithDefaultPositionAndLength(TokenType::Close);
        return {};
      case U':':
        return readName();
      case U'(':
        return readRegexp();
      default:
        addTokenWithDefaultPositionAndLength(TokenType::Char);
        return {};
    }
  }

  Status readEscape() {
    // The subtraction cannot wrap: readToken() runs only while index_ is inside the input.
    if (index_ == input_.size() - 1) {
      return tokenizingError(nextIndex_, index_, "a pattern ends with a lone backslash");
    }
    const size_t escapedIndex = nextIndex_;
    getNextCodePoint();
    addTokenWithDefaultLength(TokenType::EscapedChar, nextIndex_, escapedIndex);
    return {};
  }

  // Takes the longest run of name characters after the colon. For ":id/" nameStart is 1, the loop
  // stops at "/" with namePosition 3, and the value is the 2 code points from 1, "id".
  Status readName() {
    size_t namePosition = nextIndex_;
    const size_t nameStart = namePosition;
    while (namePosition < input_.size()) {
      seekAndGetNextCodePoint(namePosition);
      if (!isNameCodePoint(codePoint_, namePosition == nameStart)) break;
      // Advances only past accepted characters, so the one that ended the name is read again as
      // the next token.
      namePosition = nextIndex_;
    }
    if (namePosition <= nameStart) {
      return tokenizingError(nameStart, index_, "a \":\" is not followed by a group name");
    }
    addTokenWithDefaultLength(TokenType::Name, namePosition, nameStart);
    return {};
  }

  // Scans to the parenthesis that balances the opening one, counting nesting in depth. Escaped
  // characters are skipped, so "\)" does not close anything. Inner groups must start with "(?",
  // which keeps capturing groups out of the expression.
  Status readRegexp() {
    size_t depth = 1;
    size_t position = nextIndex_;
    const size_t start = position;
    while (position < input_.size()) {
      seekAndGetNextCodePoint(position);
      if (codePoint_ > 0x7F) {
        return tokenizingError(start, index_, "a regular expression has a non-ASCII character");
      }
      if (position == start && codePoint_ == U'?') {
        return tokenizingError(start, index_, "a regular expression starts with \"?\"");
      }
      if (codePoint_ == U'\\') {
        if (position == input_.size() - 1) {
          return tokenizingError(start, index_, "a regular expression ends with a backslash");
        }
        getNextCodePoint();
        if (codePoint_ > 0x7F) {
          return tokenizingError(start, index_, "a regular expression has a non-ASCII character");
        }
        position = nextIndex_;
        continue;
      }
      if (codePoint_ == U')') {
        --depth;
        if (depth == 0) {
          position = nextIndex_;
          break;
        }
      } else if (codePoint_ == U'(') {
        ++depth;
        if (position == input_.size() - 1) {
          return tokenizingError(start, index_, "a regular expression is not closed");
        }
        const size_t temporaryPosition = nextIndex_;
        getNextCodePoint();
        if (codePoint_ != U'?') {
          return tokenizingError(start, index_, "a regular expression contains a capturing group");
        }
        // The character after "(" was only peeked at; going back lets the loop examine the "?" in
        // its turn.
        nextIndex_ = temporaryPosition;
      }
      position = nextIndex_;
    }
    if (depth != 0) {
      return tokenizingError(start, index_, "a regular expression is not closed");
    }
    // position is just past the closing parenthesis, hence the extra 1. For "(\d+)" start is 1 and
    // position 5, giving length 3, the text "\d+".
    const size_t length = position - start - 1;
    if (length == 0) return tokenizingError(start, index_, "a regular expression is empty");
    addToken(TokenType::Regexp, position, start, length);
    return {};
  }

  // Strict: the error. Lenient: the text from `valueStart` becomes an InvalidChar token.
  Status tokenizingError(size_t nextPosition, size_t valueStart, const char* reason) {
    if (policy_ == TokenizePolicy::Strict) return fail(std::string("invalid pattern: ") + reason);
    // Callers pass the position right after the opening character, so for an unclosed "(ab" the
    // token holds "(" alone, and "a" and "b" are then read again as ordinary characters.
    addTokenWithDefaultLength(TokenType::InvalidChar, nextPosition, valueStart);
    return {};
  }

  void getNextCodePoint() { codePoint_ = input_[nextIndex_++]; }
  void seekAndGetNextCodePoint(size_t index) {
    nextIndex_ = index;
    getNextCodePoint();
  }

  void addToken(TokenType type, size_t nextPosition, size_t valuePosition, size_t valueLength) {
    // The token records index_ as its start, so this must come before index_ moves on.
    tokens_.push_back({type, index_, encodeUtf8(input_.substr(valuePosition, valueLength))});
    index_ = nextPosition;
  }
  void addTokenWithDefaultLength(TokenType type, size_t nextPosition, size_t valuePosition) {
    addToken(type, nextPosition, valuePosition, nextPosition - valuePosition);
  }
  void addTokenWithDefaultPositionAndLength(TokenType type) {
    addTokenWithDefaultLength(type, nextIndex_, index_);
  }

  std::u32string_view input_;
  TokenizePolicy policy_;
  std::vector<Token> tokens_;
  size_t index_ = 0;
  size_t nextIndex_ = 0;
  char32_t codePoint_ = 0;
};

}  // namespace

Result<std::vector<Token>> tokenize(std::u32string_view input, TokenizePolicy policy) {
  return Tokenizer(input, policy).run();
}

}  // namespace dovra::url::pattern
