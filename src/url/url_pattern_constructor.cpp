/*
 * Splits a constructor string into one pattern string per component, without compiling them, apart
 * from the protocol. The text is decoded to code points and tokenized, and a state machine then
 * walks the tokens, cutting the text at delimiters that stand outside "{...}" groups. Where a
 * component's kind shows only later, as with a protocol or credentials, the machine scans ahead,
 * rewinds to the component's start and reads it again in the right state. Leaving a state stores
 * its text and may fill in skipped components as empty.
 */
#include "url/url_pattern_constructor.h"

#include <optional>
#include <string>
#include <vector>

#include "url/url_pattern_canonicalize.h"
#include "url/url_pattern_component.h"
#include "url/url_pattern_text.h"
#include "url/url_pattern_tokenizer.h"

namespace dovra::url::pattern {
namespace {

// Init and Authority are scanning states: they look for the delimiter that tells what the text is,
// then rewind, and store nothing themselves.
enum class State {
  Init,
  Protocol,
  Authority,
  Username,
  Password,
  Hostname,
  Port,
  Pathname,
  Search,
  Hash,
  Done,
};

class ConstructorStringParser {
 public:
  ConstructorStringParser(std::u32string input, std::vector<Token> tokens)
      : input_(std::move(input)), tokens_(std::move(tokens)) {}

  // Moves result_ out at the end, so a parser serves a single call.
  Result<UrlPatternInit> run() {
    while (tokenIndex_ < tokens_.size()) {
      // Reset on every round, because changeState() and rewind() set it to zero to have the token
      // at the new position read next.
      tokenIncrement_ = 1;
      if (tokens_[tokenIndex_].type == TokenType::End) {
        if (state_ == State::Init) {
          // No protocol: the whole string is a relative pattern.
          rewind();
          // After the rewind the first token decides: "#a" is a hash and "?a" a search, both
          // without their delimiter, while other text is a pathname from its first character on.
          if (isHashPrefix()) {
            changeState(State::Hash, 1);
          } else if (isSearchPrefix()) {
            changeState(State::Search, 1);
          } else {
            changeState(State::Pathname, 0);
          }
          tokenIndex_ += tokenIncrement_;
          continue;
        }
        if (state_ == State::Authority) {
          // "scheme://host" without anything after the host.
          rewindAndSetState(State::Hostname);
          tokenIndex_ += tokenIncrement_;
          continue;
        }
        // Moving to Done stores the text of the last component, which no delimiter has closed.
        changeState(State::Done, 0);
        break;
      }
      // Tokens inside a group never reach readToken(), so the "/" in "{a/b}" does not end a
      // hostname.
      if (isGroupOpen()) {
        ++groupDepth_;
        tokenIndex_ += tokenIncrement_;
        continue;
      }
      if (groupDepth_ > 0) {
        if (isGroupClose()) {
          // The closing token goes on to readToken(), where it matches no delimiter and is simply
          // passed over.
          --groupDepth_;
        } else {
          tokenIndex_ += tokenIncrement_;
          continue;
        }
      }
      if (Status step = readToken(); !step) return fail(step.error());
      tokenIndex_ += tokenIncrement_;
    }
    if (result_.hostname && !result_.port) result_.port = "";
    return std::move(result_);
  }

 private:
  Status readToken() {
    switch (state_) {
      case State::Init:
        if (isProtocolSuffix()) rewindAndSetState(State::Protocol);
        break;
      case State::Protocol:
        if (isProtocolSuffix()) {
          // This has to come before changeState(), which moves componentStart_ past the protocol
          // text that is compiled here.
          if (Status computed = computeProtocolMatchesSpecialScheme(); !computed) return computed;
          State next = State::Pathname;
          size_t skip = 1;
          if (nextIsAuthoritySlashes()) {
            next = State::Authority;
            // Skips ":" and both slashes, where the default of 1 skips only the ":". Without
            // slashes, "https:a" still goes to Authority because its scheme is special, while
            // "data:a" goes straight to Pathname.
            skip = 3;
          } else if (protocolMatchesSpecialScheme_) {
            next = State::Authority;
          }
          changeState(next, skip);
        }
        break;
      case State::Authority:
        // An "@" found before any "/", "?" or "#" means the text starts with credentials, so it is
        // read again as a username; otherwise it is read again as a hostname.
        if (isIdentityTerminator()) {
          rewindAndSetState(State::Username);
        } else if (isPathnameStart() || isSearchPrefix() || isHashPrefix()) {
          rewindAndSetState(State::Hostname);
        }
        break;
      case State::Username:
        if (isPasswordPrefix()) {
          changeState(State::Password, 1);
        } else if (isIdentityTerminator()) {
          changeState(State::Hostname, 1);
        }
        break;
      case State::Password:
        if (isIdentityTerminator()) changeState(State::Hostname, 1);
        break;
      case State::Hostname:
        // Counting brackets keeps the colons of "[::1]:80" in the hostname until the depth is back
        // to 0; only the last ":" then starts the port.
        if (isIpv6Open()) {
          ++ipv6BracketDepth_;
        } else if (isIpv6Close()) {
          --ipv6BracketDepth_;
        } else if (isPortPrefix() && ipv6BracketDepth_ == 0) {
          changeState(State::Port, 1);
        } else if (isPathnameStart()) {
          // Skipping nothing leaves the "/" as the first character of the pathname, whereas ":",
          // "?" and "#" are dropped from the component they introduce.
          changeState(State::Pathname, 0);
        } else if (isSearchPrefix()) {
          changeState(State::Search, 1);
        } else if (isHashPrefix()) {
          changeState(State::Hash, 1);
        }
        break;
      case State::Port:
        if (isPathnameStart()) {
          changeState(State::Pathname, 0);
        } else if (isSearchPrefix()) {
          changeState(State::Search, 1);
        } else if (isHashPrefix()) {
          changeState(State::Hash, 1);
        }
        break;
      case State::Pathname:
        if (isSearchPrefix()) {
          changeState(State::Search, 1);
        } else if (isHashPrefix()) {
          changeState(State::Hash, 1);
        }
        break;
      case State::Search:
        // Only "#" ends the search, so a second "?" stays part of its text.
        if (isHashPrefix()) changeState(State::Hash, 1);
        break;
      case State::Hash:
      case State::Done:
        break;
    }
    return {};
  }

  // Gives nullptr for Init, Authority and Done, which have no text to store; changeState() relies
  // on this.
  std::optional<std::string>* resultMember(State state) {
    switch (state) {
      case State::Protocol:
        return &result_.protocol;
      case State::Username:
        return &result_.username;
      case State::Password:
        return &result_.password;
      case State::Hostname:
        return &result_.hostname;
      case State::Port:
        return &result_.port;
      case State::Pathname:
        return &result_.pathname;
      case State::Search:
        return &result_.search;
      case State::Hash:
        return &result_.hash;
      default:
        return nullptr;
    }
  }

  static bool isOneOf(State state, std::initializer_list<State> states) {
    for (const State s : states) {
      if (s == state) return true;
    }
    return false;
  }

  // Stores the text of the state being left, fills in skipped components, then moves on. The text
  // must be taken first, since it runs from componentStart_ to tokenIndex_ and both change below.
  void changeState(State newState, size_t skip) {
    if (std::optional<std::string>* member = resultMember(state_)) *member = makeComponentString();
    if (state_ != State::Init && newState != State::Done) {
      // Components that the string skipped over are empty rather than wildcards: in
      // "https://example.com?q" the port is empty, and the pathname is "/" (special scheme).
      if (isOneOf(state_, {State::Protocol, State::Authority, State::Username, State::Password}) &&
          isOneOf(newState, {State::Port, State::Pathname, State::Search, State::Hash}) &&
          !result_.hostname) {
        // Reached by "data:a", for example, which goes from Protocol to Pathname; the empty
        // hostname in turn makes run() set an empty port.
        result_.hostname = "";
      }
      if (isOneOf(state_, {State::Protocol, State::Authority, State::Username, State::Password,
                           State::Hostname, State::Port}) &&
          isOneOf(newState, {State::Search, State::Hash}) && !result_.pathname) {
        result_.pathname = protocolMatchesSpecialScheme_ ? "/" : "";
      }
      if (isOneOf(state_, {State::Protocol, State::Authority, State::Username, State::Password,
                           State::Hostname, State::Port, State::Pathname}) &&
          newState == State::Hash && !result_.search) {
        result_.search = "";
      }
    }
    state_ = newState;
    tokenIndex_ += skip;
    componentStart_ = tokenIndex_;
    // tokenIndex_ already stands on the new component's first token, and a further step would miss
    // a delimiter there.
    tokenIncrement_ = 0;
  }

  // Goes back without storing text and leaves componentStart_ as it is, unlike changeState().
  void rewind() {
    tokenIndex_ = componentStart_;
    tokenIncrement_ = 0;
  }
  void rewindAndSetState(State state) {
    rewind();
    state_ = state;
  }

  // Indexes past the end yield the last token, so looking two tokens ahead needs no bounds check.
  // The token list must not be empty.
  const Token& safeToken(size_t index) const {
    return index < tokens_.size() ? tokens_[index] : tokens_.back();
  }

  // Escaped and invalid characters count as delimiters just like plain ones; a token of another
  // type does not, even with the same value.
  bool isNonSpecialPatternChar(size_t index, std::string_view value) const {
    const Token& token = safeToken(index);
    if (token.value != value) return false;
    return token.type == TokenType::Char || token.type == TokenType::EscapedChar ||
           token.type == TokenType::InvalidChar;
  }

  bool isProtocolSuffix() const { return isNonSpecialPatternChar(tokenIndex_, ":"); }
  bool nextIsAuthoritySlashes() const {
    return isNonSpecialPatternChar(tokenIndex_ + 1, "/") &&
           isNonSpecialPatternChar(tokenIndex_ + 2, "/");
  }
  bool isIdentityTerminator() const { return isNonSpecialPatternChar(tokenIndex_, "@"); }
  bool isPasswordPrefix() const { return isNonSpecialPatternChar(tokenIndex_, ":"); }
  bool isPortPrefix() const { return isNonSpecialPatternChar(tokenIndex_, ":"); }
  bool isPathnameStart() const { return isNonSpecialPatternChar(tokenIndex_, "/"); }
  bool isHashPrefix() const { return isNonSpecialPatternChar(tokenIndex_, "#"); }
  bool isIpv6Open() const { return isNonSpecialPatternChar(tokenIndex_, "["); }
  bool isIpv6Close() const { return isNonSpecialPatternChar(tokenIndex_, "]"); }
  bool isGroupOpen() const { return tokens_[tokenIndex_].type == TokenType::Open; }
  bool isGroupClose() const { return tokens_[tokenIndex_].type == TokenType::Close; }

  // "?" starts the search unless it is the modifier of the group or wildcard before it.
  bool isSearchPrefix() const {
    if (isNonSpecialPatternChar(tokenIndex_, "?")) return true;
    if (tokens_[tokenIndex_].value != "?") return false;
    if (tokenIndex_ == 0) return true;
    // The token before decides: in "/:id?x" the "?" follows a name and is a modifier, while in
    // "/a?x" it follows a plain character and starts the search.
    const TokenType previous = safeToken(tokenIndex_ - 1).type;
    return previous != TokenType::Name && previous != TokenType::Regexp &&
           previous != TokenType::Close && previous != TokenType::Asterisk;
  }

  std::string makeComponentString() const {
    // Token indexes are code point positions in input_, so the cut is made there and encoded to
    // UTF-8 afterwards. The current token is the delimiter and stays out of the text.
    const size_t end = tokens_[tokenIndex_].index;
    const size_t start = safeToken(componentStart_).index;
    return encodeUtf8(std::u32string_view(input_).substr(start, end - start));
  }

  Status computeProtocolMatchesSpecialScheme() {
    // The protocol can be a pattern such as "http{s}?", so it is compiled and tested against the
    // special schemes rather than compared as text. A protocol that does not compile fails the
    // whole parse.
    auto protocol =
        Component::compile(makeComponentString(), canonicalProtocol, defaultPatternOptions());
    if (!protocol) return fail(protocol.error());
    protocolMatchesSpecialScheme_ = matchesSpecialScheme(*protocol);
    return {};
  }

  std::u32string input_;
  std::vector<Token> tokens_;
  UrlPatternInit result_;
  size_t componentStart_ = 0;
  size_t tokenIndex_ = 0;
  size_t tokenIncrement_ = 1;
  size_t groupDepth_ = 0;
  long ipv6BracketDepth_ = 0;  // a stray "]" makes it negative, and ":" then no port prefix
  bool protocolMatchesSpecialScheme_ = false;
  State state_ = State::Init;
};

}  // namespace

// Tokens refer to positions in codePoints, so both go to the parser together. A tokenizer error is
// returned before any parsing starts.
Result<UrlPatternInit> parseConstructorString(std::string_view input) {
  std::u32string codePoints = decodeUtf8(input);
  auto tokens = tokenize(codePoints, TokenizePolicy::Lenient);
  if (!tokens) return fail(tokens.error());
  return ConstructorStringParser(std::move(codePoints), std::move(*tokens)).run();
}

}  // namespace dovra::url::pattern
