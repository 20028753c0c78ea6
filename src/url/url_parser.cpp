// The basic URL parser: the URL Standard's state machine over a prepared input.
//
// The input is valid UTF-8 and the machine walks it byte by byte. That matches walking code
// points: every byte that decides a transition is ASCII, and a non-ASCII code point is only
// ever percent-encoded or buffered whole, byte after byte. States whose work is a run of
// ordinary bytes (scheme, host, port, path segments, query, fragment) scan the run at once.
#include "url/url_parser.h"

#include <string>
#include <string_view>

#include "url/url_code_points.h"
#include "url/url_host.h"

namespace dovra::url::detail {

namespace {

// Lies outside 0 to 255, so it cannot be confused with an input byte.
constexpr int kEof = -1;

constexpr bool isSchemeCodePoint(unsigned char c) {
  return isAsciiAlphanumeric(c) || c == '+' || c == '-' || c == '.';
}

// Setting bit 0x20 folds "E" to "e", so "%2e" and "%2E" both count as a dot.
bool isSingleDotSegment(std::string_view s) {
  return s == "." || (s.size() == 3 && s[0] == '%' && s[1] == '2' && (s[2] | 0x20) == 'e');
}

// The length fixes which spellings are possible: 2 for "..", 4 for ".%2e" or "%2e.", and 6 for
// "%2e%2e".
bool isDoubleDotSegment(std::string_view s) {
  auto isDot = [](std::string_view part) { return part == "." || isSingleDotSegment(part); };
  switch (s.size()) {
    case 2:
      return s == "..";
    case 4:
      return (isDot(s.substr(0, 1)) && isDot(s.substr(1))) ||
             (isDot(s.substr(0, 3)) && isDot(s.substr(3)));
    case 6:
      return isDot(s.substr(0, 3)) && isDot(s.substr(3));
    default:
      return false;
  }
}

// Each state handler reads at `p_`, writes its results straight into `url_` and tells run()
// through a Flow whether to go on. Nothing is rolled back on failure, so the record can be left
// partly written. The input and the base are borrowed and must outlive the parser.
class BasicParser {
 public:
  BasicParser(std::string_view input, UrlRecord& url, const BaseView* base,
              std::optional<ParserState> stateOverride)
      : in_(input),
        url_(url),
        base_(base),
        override_(stateOverride),
        state_(stateOverride.value_or(ParserState::SchemeStart)),
        special_(url.isSpecial()) {}

  // Loops until a handler returns something other than Next. The error text is handed out only
  // with Failed.
  ParseResult run() {
    while (true) {
      Flow flow = step();
      switch (flow) {
        case Flow::Next:
          continue;
        case Flow::Stop:
          return {ParseOutcome::Ok, nullptr};
        case Flow::Unchanged:
          return {ParseOutcome::Unchanged, nullptr};
        case Flow::Fail:
          return {ParseOutcome::Failed, error_};
      }
    }
  }

 private:
  // Stop ends the parse successfully, Unchanged is a scheme override that declined the new scheme,
  // and Fail relies on `error_` having been set by fail().
  enum class Flow : uint8_t { Next, Stop, Unchanged, Fail };

  int at(size_t i) const { return i < in_.size() ? static_cast<unsigned char>(in_[i]) : kEof; }
  bool isPathSlash(int c) const { return c == '/' || (special_ && c == '\\'); }

  // The code point was used: move past it, or stop when it was the end of input.
  Flow consume() {
    // At the end of input this stops the whole machine, so a state entered through moveTo() there
    // does not run.
    if (p_ >= in_.size()) return Flow::Stop;
    ++p_;
    return Flow::Next;
  }
  // "Decrease pointer by 1": the new state looks at the same code point again.
  Flow reprocess(ParserState next) {
    state_ = next;
    return Flow::Next;
  }
  Flow moveTo(ParserState next) {
    state_ = next;
    return consume();
  }
  Flow fail(const char* error) {
    error_ = error;
    return Flow::Fail;
  }

  // `special_` is a cached answer about the scheme, so both have to change together; slash
  // handling, host parsing and encode sets depend on it.
  void setScheme(std::string_view scheme) {
    url_.scheme.assign(scheme);
    special_ = isSpecialScheme(url_.scheme);
  }

  void copyBaseAuthority() {
    url_.username.assign(base_->username);
    url_.password.assign(base_->password);
    url_.hostKind = base_->hostKind;
    url_.host.assign(base_->host);
    url_.port = base_->port;
  }

  // A missing query and an empty one are different values, so a base without a query must clear
  // the record's query, not set it to "".
  void copyBaseQuery() {
    if (base_->query) {
      url_.query.emplace(*base_->query);
    } else {
      url_.query.reset();
    }
  }

  // Drops the last segment with its slash: "/a/b" becomes "/a", and "/a" becomes "". A file path
  // that is just a drive letter, such as "/C:", stays, so ".." cannot climb above the drive.
  void shortenPath() {
    std::string& path = url_.path;
    if (url_.scheme == "file" && path.size() == 3 && path[0] == '/' &&
        isNormalizedWindowsDriveLetter(std::string_view(path).substr(1))) {
      return;
    }
    size_t slash = path.rfind('/');
    if (slash != std::string::npos) path.resize(slash);
  }

  // Sets the URL's host; on failure the host is left as it was (setters keep the URL).
  bool parseHostInto(std::string_view buffer) {
    HostKind kind = HostKind::None;
    // Without an override the record is fresh, so the host can be built in place. A setter works
    // on a live URL and needs the temporary, which replaces the old host only after success.
    if (!override_) {
      url_.host.clear();
      if (!parseHost(buffer, !special_, kind, url_.host)) return false;
      url_.hostKind = kind;
      return true;
    }
    std::string host;
    if (!parseHost(buffer, !special_, kind, host)) return false;
    url_.hostKind = kind;
    url_.host = std::move(host);
    return true;
  }

  Flow step() {
    switch (state_) {
      case ParserState::SchemeStart:
        return schemeStart();
      case ParserState::Scheme:
        return scheme();
      case ParserState::NoScheme:
        return noScheme();
      case ParserState::SpecialRelativeOrAuthority:
        if (at(p_) == '/' && at(p_ + 1) == '/') {
          state_ = ParserState::SpecialAuthorityIgnoreSlashes;
          p_ += 2;
          return Flow::Next;
        }
        return reprocess(ParserState::Relative);
      case ParserState::PathOrAuthority:
        // schemeEnd() has already skipped the ":" and one "/", so a slash here is the second one
        // and starts an authority.
        if (at(p_) == '/') return moveTo(ParserState::Authority);
        return reprocess(ParserState::Path);
      case ParserState::Relative:
        return relative();
      case ParserState::RelativeSlash:
        return relativeSlash();
      case ParserState::SpecialAuthoritySlashes:
        if (at(p_) == '/' && at(p_ + 1) == '/') p_ += 2;
        return reprocess(ParserState::SpecialAuthorityIgnoreSlashes);
      case ParserState::SpecialAuthorityIgnoreSlashes:
        while (at(p_) == '/' || at(p_) == '\\') ++p_;
        return reprocess(ParserState::Authority);
      case ParserState::Authority:
        return authority();
      case ParserState::Host:
      case ParserState::Hostname:
        return host();
      case ParserState::Port:
        return port();
      case ParserState::File:
        return file();
      case ParserState::FileSlash:
        return fileSlash();
      case ParserState::FileHost:
        return fileHost();
      case ParserState::PathStart:
        return pathStart();
      case ParserState::Path:
        return path();
      case ParserState::OpaquePath:
        return opaquePath();
      case ParserState::Query:
        return query();
      case ParserState::Fragment:
        return fragment();
    }
    return fail("Invalid URL: unknown parser state");
  }

  Flow schemeStart() {
    int c = at(p_);
    if (c != kEof && isAsciiAlpha(c)) {
      buffer_.push_back(toAsciiLower(c));
      return moveTo(ParserState::Scheme);
    }
    // Without an override, input that starts with something else may still be a relative
    // reference, so it is looked at again from the same place.
    if (!override_) return reprocess(ParserState::NoScheme);
    return fail("Invalid URL: a scheme must start with a letter");
  }

  Flow scheme() {
    while (true) {
      size_t start = p_;
      while (p_ < in_.size() && isSchemeCodePoint(static_cast<unsigned char>(in_[p_]))) ++p_;
      // schemeStart() has already stored the first letter in lower case, so only the bytes
      // appended here need folding.
      size_t lowerFrom = buffer_.size();
      buffer_.append(in_.data() + start, p_ - start);
      for (size_t i = lowerFrom; i < buffer_.size(); ++i) buffer_[i] = toAsciiLower(buffer_[i]);
      int c = at(p_);
      if (c == ':') return schemeEnd();
      if (!override_) {
        // Not a scheme after all: start over as a relative reference.
        buffer_.clear();
        p_ = 0;
        return reprocess(ParserState::NoScheme);
      }
      // An override has no relative reading to fall back on, so its input must still carry the ":"
      // after the scheme.
      return fail("Invalid URL: invalid scheme");
    }
  }

  Flow schemeEnd() {
    // These checks come before setScheme() so that a declined change leaves the record untouched.
    // A setter may not cross between special and non-special schemes, give "file" to a URL with
    // credentials or a port, or change the scheme of a file URL with an empty host.
    if (override_) {
      if (special_ != isSpecialScheme(buffer_)) return Flow::Unchanged;
      if ((url_.includesCredentials() || url_.port) && buffer_ == "file") return Flow::Unchanged;
      if (url_.scheme == "file" && url_.hostKind == HostKind::Empty) return Flow::Unchanged;
    }
    setScheme(buffer_);
    buffer_.clear();
    if (override_) {
      // A port that was explicit under the old scheme can be the default of the new one: 443 on an
      // "http" URL disappears when the scheme becomes "https".
      if (url_.port && url_.port == defaultPort(url_.scheme)) url_.port.reset();
      return Flow::Stop;
    }
    if (url_.scheme == "file") return moveTo(ParserState::File);
    if (special_) {
      if (base_ != nullptr && base_->scheme == url_.scheme) {
        return moveTo(ParserState::SpecialRelativeOrAuthority);
      }
      return moveTo(ParserState::SpecialAuthoritySlashes);
    }
    // `p_` is still on the ":", so the slash is one further, and both are skipped together.
    if (at(p_ + 1) == '/') {
      state_ = ParserState::PathOrAuthority;
      p_ += 2;
      return Flow::Next;
    }
    // No slash follows the colon, as in "mailto:x", so the rest is kept as one opaque string
    // without segments or dot handling.
    url_.path.clear();
    url_.opaquePath = true;
    return moveTo(ParserState::OpaquePath);
  }

  Flow noScheme() {
    int c = at(p_);
    // A base with an opaque path has no segments to resolve against, so only a reference starting
    // with "#" is accepted.
    if (base_ == nullptr || (base_->opaquePath && c != '#')) {
      return fail("Invalid URL: a relative URL needs a base URL");
    }
    if (base_->opaquePath) {
      setScheme(base_->scheme);
      url_.path.assign(base_->path);
      url_.opaquePath = true;
      copyBaseQuery();
      url_.fragment.emplace();
      return moveTo(ParserState::Fragment);
    }
    if (base_->scheme != "file") return reprocess(ParserState::Relative);
    return reprocess(ParserState::File);
  }

  Flow relative() {
    // Has to come first, because isPathSlash() below accepts a backslash only when `special_` is
    // set.
    setScheme(base_->scheme);
    int c = at(p_);
    if (isPathSlash(c)) return moveTo(ParserState::RelativeSlash);
    copyBaseAuthority();
    url_.path.assign(base_->path);
    if (c == '?') {
      url_.query.emplace();
      return moveTo(ParserState::Query);
    }
    // The base query survives for an empty reference or a lone fragment, and is dropped again
    // below once the reference brings a path of its own.
    copyBaseQuery();
    if (c == '#') {
      url_.fragment.emplace();
      return moveTo(ParserState::Fragment);
    }
    if (c != kEof) {
      url_.query.reset();
      // Removes the base's last segment so that path() can append the new one: "c" against "/a/b"
      // goes through "/a" to "/a/c".
      shortenPath();
      return reprocess(ParserState::Path);
    }
    return Flow::Stop;
  }

  // One slash has been consumed. A second one starts a new authority, with a backslash counting
  // only for special schemes; otherwise the base's authority is kept and the path is built from
  // empty, ignoring the base path.
  Flow relativeSlash() {
    int c = at(p_);
    if (special_ && (c == '/' || c == '\\')) {
      return moveTo(ParserState::SpecialAuthorityIgnoreSlashes);
    }
    if (c == '/') return moveTo(ParserState::Authority);
    copyBaseAuthority();
    return reprocess(ParserState::Path);
  }

  // Bytes that end the authority (and so the host): "/", "?", "#", and "\\" if special.
  uint8_t authorityEnds() const {
    return delimiter::kSlash | delimiter::kQuestion | delimiter::kHash |
           (special_ ? delimiter::kBackslash : 0);
  }

  // Finds the end of the authority and its last "@": before it are the credentials
  // (split at the first ":"; every "@" among them is percent-encoded), after it the host.
  Flow authority() {
    const uint8_t ends = authorityEnds();
    const size_t size = in_.size();
    size_t end = p_;
    size_t lastAt = std::string_view::npos;
    // Scans to the end of the authority before deciding anything, because a later "@" turns
    // everything before it into credentials: in "a@b@c" the host is "c" and the username is
    // encoded from "a@b".
    for (; end < size; ++end) {
      uint8_t kind = delimiter::kTable[static_cast<unsigned char>(in_[end])];
      if (kind & ends) break;
      if (kind & delimiter::kAt) lastAt = end;
    }
    if (lastAt != std::string_view::npos) {
      std::string_view userinfo = in_.substr(p_, lastAt - p_);
      size_t colon = userinfo.find(':');
      // Without a colon `colon` is npos, and substr then takes the whole userinfo as the username.
      percentEncodeAppend(url_.username, userinfo.substr(0, colon), EncodeSet::Userinfo);
      if (colon != std::string_view::npos) {
        percentEncodeAppend(url_.password, userinfo.substr(colon + 1), EncodeSet::Userinfo);
      }
      if (lastAt + 1 == end) return fail("Invalid URL: credentials without a host");
      p_ = lastAt + 1;
    }
    return reprocess(ParserState::Host);
  }

  Flow host() {
    // A file URL has no port, so its host goes through the state that gives ":" no special
    // meaning.
    if (override_ && url_.scheme == "file") return reprocess(ParserState::FileHost);
    const uint8_t ends = authorityEnds();
    const uint8_t watch = ends | delimiter::kColon | delimiter::kBracket;
    const size_t size = in_.size();
    size_t end = p_;
    bool insideBrackets = false;
    for (; end < size; ++end) {
      auto c = static_cast<unsigned char>(in_[end]);
      uint8_t kind = delimiter::kTable[c];
      if ((kind & watch) == 0) continue;
      if (kind & ends) break;
      // A colon inside brackets belongs to an IPv6 address: in "[::1]:80" only the one after "]"
      // ends the host.
      if (c == ':' && !insideBrackets) break;
      if (c == '[') insideBrackets = true;
      if (c == ']') insideBrackets = false;
    }
    std::string_view buffer = in_.substr(p_, end - p_);
    if (at(end) == ':') {
      if (buffer.empty()) return fail("Invalid URL: missing host");
      // The hostname override refuses "h:80" outright, while the host override goes on to read the
      // port.
      if (override_ == ParserState::Hostname) return fail("Invalid URL: a hostname has no port");
      if (!parseHostInto(buffer)) return fail("Invalid URL: invalid host");
      state_ = ParserState::Port;
      p_ = end + 1;
      return Flow::Next;
    }
    if (special_ && buffer.empty()) return fail("Invalid URL: missing host");
    // An override must not empty the host while credentials or a port still depend on it.
    if (override_ && buffer.empty() && (url_.includesCredentials() || url_.port)) {
      return fail("Invalid URL: a URL with credentials or a port needs a host");
    }
    if (!parseHostInto(buffer)) return fail("Invalid URL: invalid host");
    // The delimiter itself is left unread, since pathStart() chooses the next state from it.
    p_ = end;
    if (override_) return Flow::Stop;
    return reprocess(ParserState::PathStart);
  }

  Flow port() {
    size_t end = p_;
    uint32_t value = 0;
    // Leading zeros add nothing to the value, so "0080" is read as 80.
    for (int c = at(end); c != kEof && isAsciiDigit(c); c = at(++end)) {
      value = value * 10 + static_cast<uint32_t>(c - '0');
      // Pinning the value just past the limit prevents 32-bit overflow: the next step yields at
      // most 65536 * 10 + 9 = 655369 before it is pinned again.
      if (value > 65536) value = 65536;  // out of range however many digits follow
    }
    int c = at(end);
    // With an override whatever follows the digits is ignored, so "8080abc" sets 8080. A normal
    // parse accepts only a path, query or fragment delimiter or the end.
    if (c == kEof || c == '?' || c == '#' || isPathSlash(c) || override_) {
      if (end > p_) {
        if (value > 65535) return fail("Invalid URL: port out of range");
        if (defaultPort(url_.scheme) == value) {
          url_.port.reset();
        } else {
          url_.port = static_cast<uint16_t>(value);
        }
        if (override_) return Flow::Stop;
      }
      if (override_) return fail("Invalid URL: invalid port");
      p_ = end;
      return reprocess(ParserState::PathStart);
    }
    return fail("Invalid URL: invalid port");
  }

  Flow file() {
    setScheme("file");
    // The host starts out empty and not absent; a file base replaces it further down when the
    // reference has no leading slash.
    url_.hostKind = HostKind::Empty;
    url_.host.clear();
    int c = at(p_);
    if (c == '/' || c == '\\') return moveTo(ParserState::FileSlash);
    if (base_ == nullptr || base_->scheme != "file") return reprocess(ParserState::Path);
    url_.hostKind = base_->hostKind;
    url_.host.assign(base_->host);
    url_.path.assign(base_->path);
    url_.opaquePath = false;
    if (c == '?') {
      url_.query.emplace();
      return moveTo(ParserState::Query);
    }
    copyBaseQuery();
    if (c == '#') {
      url_.fragment.emplace();
      return moveTo(ParserState::Fragment);
    }
    if (c == kEof) return Flow::Stop;
    url_.query.reset();
    // A reference such as "C:/x" names its own drive and discards the base path. Any other
    // relative path replaces just the base's last segment.
    if (!startsWithWindowsDriveLetter(in_.substr(p_))) {
      shortenPath();
    } else {
      url_.path.clear();
    }
    return reprocess(ParserState::Path);
  }

  Flow fileSlash() {
    int c = at(p_);
    if (c == '/' || c == '\\') return moveTo(ParserState::FileHost);
    if (base_ != nullptr && base_->scheme == "file") {
      url_.hostKind = base_->hostKind;
      url_.host.assign(base_->host);
      // An empty base path has to be excluded here, because substr(1) on an empty view throws.
      if (!startsWithWindowsDriveLetter(in_.substr(p_)) && !base_->path.empty()) {
        // For "/C:/a" the next slash is at 3, so the length is 2 and the segment is "C:". Without
        // a second slash the huge length is cut to the rest of the path. The drive is carried
        // over, so "/x" resolves to "/C:/x".
        std::string_view first = base_->path.substr(1, base_->path.find('/', 1) - 1);
        if (isNormalizedWindowsDriveLetter(first)) {
          url_.path.push_back('/');
          url_.path.append(first);
        }
      }
    }
    return reprocess(ParserState::Path);
  }

  Flow fileHost() {
    size_t end = p_;
    // A colon does not end the scan, so "C:" arrives whole and can be recognized as a drive
    // letter.
    for (int c = at(end); c != kEof && c != '/' && c != '\\' && c != '?' && c != '#';) {
      c = at(++end);
    }
    std::string_view buffer = in_.substr(p_, end - p_);
    p_ = end;
    if (!override_ && isWindowsDriveLetter(buffer)) {
      // "file://C|/..." : the drive letter is the first path segment, not a host.
      pendingSegment_ = buffer;
      return reprocess(ParserState::Path);
    }
    if (buffer.empty()) {
      url_.hostKind = HostKind::Empty;
      url_.host.clear();
    } else {
      if (!parseHostInto(buffer)) return fail("Invalid URL: invalid host");
      if (url_.host == "localhost") {
        url_.hostKind = HostKind::Empty;
        url_.host.clear();
      }
    }
    if (override_) return Flow::Stop;
    return reprocess(ParserState::PathStart);
  }

  Flow pathStart() {
    int c = at(p_);
    if (special_) {
      state_ = ParserState::Path;
      return (c == '/' || c == '\\') ? consume() : Flow::Next;
    }
    if (!override_ && c == '?') {
      url_.query.emplace();
      return moveTo(ParserState::Query);
    }
    if (!override_ && c == '#') {
      url_.fragment.emplace();
      return moveTo(ParserState::Fragment);
    }
    if (c != kEof) {
      state_ = ParserState::Path;
      return c == '/' ? consume() : Flow::Next;
    }
    if (override_ && url_.hostKind == HostKind::None) url_.path.push_back('/');
    return Flow::Stop;
  }

  // One segment per round: the segment is encoded straight onto the path and taken off
  // again when it turns out to be "." or "..".
  Flow path() {
    std::string& path = url_.path;
    const auto& bytes = path_bytes::table(special_, override_.has_value());
    const size_t size = in_.size();
    path.reserve(path.size() + (size - p_) + 1);  // grows once at most (when encoding)
    while (true) {
      // Remembers where this segment's slash goes, so that resizing to it removes the segment
      // together with the slash.
      size_t segmentStart = path.size();
      path.push_back('/');
      path.append(pendingSegment_);
      pendingSegment_ = {};
      size_t runStart = p_;
      for (; p_ < size; ++p_) {
        uint8_t kind = bytes[static_cast<unsigned char>(in_[p_])];
        // Kind 0 bytes need no work and are appended later as one run; a byte that must be encoded
        // flushes the run before it and starts a new one after it.
        if (kind == 0) continue;
        if (kind & path_bytes::kEnds) break;
        path.append(in_.data() + runStart, p_ - runStart);
        percentEncodeAppend(path, in_.substr(p_, 1), EncodeSet::Path);
        runStart = p_ + 1;
      }
      path.append(in_.data() + runStart, p_ - runStart);
      int c = at(p_);
      // This view points into `path` and is valid only until the path changes, so the dot and
      // drive checks read it before any branch resizes.
      std::string_view segment = std::string_view(path).substr(segmentStart + 1);
      bool slash = isPathSlash(c);
      // After "/a/b/.." the segment goes first, leaving "/a/b", and shortenPath() then gives "/a".
      // If a slash follows, the next round adds it; otherwise one is added here, so the result
      // ends as "/a/".
      if (segment.size() <= 6 && isDoubleDotSegment(segment)) {
        path.resize(segmentStart);
        shortenPath();
        if (!slash) path.push_back('/');
      } else if (segment.size() <= 3 && isSingleDotSegment(segment)) {
        path.resize(segmentStart);
        if (!slash) path.push_back('/');
      } else if (segmentStart == 0 && segment.size() == 2 && url_.scheme == "file" &&
                 isWindowsDriveLetter(segment)) {
        // The first segment is the slash, the letter and then ":" or "|" at index 2, so "/C|" is
        // normalized to "/C:".
        path[2] = ':';
      }
      if (c == kEof) return Flow::Stop;
      // Steps over the delimiter; after a slash the loop starts another segment, which may be
      // empty, so "a/" keeps its trailing slash.
      ++p_;
      if (c == '?') {
        url_.query.emplace();
        state_ = ParserState::Query;
        return Flow::Next;
      }
      if (c == '#') {
        url_.fragment.emplace();
        state_ = ParserState::Fragment;
        return Flow::Next;
      }
    }
  }

  Flow opaquePath() {
    while (true) {
      size_t runStart = p_;
      int c = at(p_);
      while (c != kEof && c != '?' && c != '#' && c != ' ') c = at(++p_);
      percentEncodeAppend(url_.path, in_.substr(runStart, p_ - runStart), EncodeSet::C0Control);
      if (c == kEof) return Flow::Stop;
      ++p_;
      if (c == ' ') {
        // A space right before "?" or "#" is encoded so the path keeps it on a re-parse
        // once the query or fragment is gone.
        int next = at(p_);
        // The choice is made for each space separately: in "a  #b" the first is followed by
        // another space and stays, and only the second becomes "%20". A space at the end of input
        // also stays.
        url_.path.append(next == '?' || next == '#' ? "%20" : " ");
        continue;
      }
      if (c == '?') {
        url_.query.emplace();
        state_ = ParserState::Query;
      } else {
        url_.fragment.emplace();
        state_ = ParserState::Fragment;
      }
      return Flow::Next;
    }
  }

  Flow query() {
    // With an override the whole input is the query, so "#" does not end it.
    size_t end = override_ ? std::string_view::npos : in_.find('#', p_);
    if (end == std::string_view::npos) end = in_.size();
    if (!url_.query) url_.query.emplace();
    url_.query->reserve(url_.query->size() + (end - p_));
    percentEncodeAppend(*url_.query, in_.substr(p_, end - p_),
                        special_ ? EncodeSet::SpecialQuery : EncodeSet::Query);
    p_ = end;
    if (at(end) == '#') {
      url_.fragment.emplace();
      return moveTo(ParserState::Fragment);
    }
    return Flow::Stop;
  }

  Flow fragment() {
    // A fragment runs to the end of the input, so no delimiter is looked for here.
    if (!url_.fragment) url_.fragment.emplace();
    url_.fragment->reserve(url_.fragment->size() + (in_.size() - p_));
    percentEncodeAppend(*url_.fragment, in_.substr(p_), EncodeSet::Fragment);
    return Flow::Stop;
  }

  std::string_view in_;
  UrlRecord& url_;
  const BaseView* base_;
  std::optional<ParserState> override_;
  ParserState state_;
  // Starts from the given record, which matters for overrides: most of their states run without
  // passing through setScheme().
  bool special_;
  // Stays at or below the input's size, which keeps the substr() calls on the input in range.
  size_t p_ = 0;
  std::string buffer_;               // the scheme being read
  // Borrows from the input, and path() clears it after the first segment so it is written once.
  std::string_view pendingSegment_;  // a drive letter handed from file host to path
  const char* error_ = "Invalid URL";
};

}  // namespace

// A new parser is built for each call, so no state carries over between calls; what remains is in
// `url`.
ParseResult runBasicParser(std::string_view input, UrlRecord& url, const BaseView* base,
                           std::optional<ParserState> stateOverride) {
  return BasicParser(input, url, base, stateOverride).run();
}

}  // namespace dovra::url::detail
