// The URL API setters and state-override parsing on a serialized URL. Each setter edits
// the URL's record and writes the URL out again; setters are rare next to parsing.
#include <string>
#include <string_view>

#include "url/url.h"
#include "url/url_input.h"
#include "url/url_parser.h"

namespace dovra::url {

namespace {

// Runs the parser from the given state directly on `record`, which may be left partly changed when
// the outcome is Failed. Overlong input is refused before the parser sees it, with the record
// untouched.
detail::ParseOutcome runOverride(std::string_view input, UrlRecord& record, ParserState state,
                                 const char** error = nullptr) {
  if (input.size() > detail::kMaxInputLength) {
    if (error != nullptr) *error = "Invalid URL: longer than 128 MiB";
    return detail::ParseOutcome::Failed;
  }
  // Declared here so that it lives until the parse is over, as `prepared` may point into it.
  std::string storage;
  std::string_view prepared = detail::prepareInput(input, storage, /*trim=*/false);
  detail::ParseResult result = detail::runBasicParser(prepared, record, nullptr, state);
  if (error != nullptr) *error = result.error;
  return result.outcome;
}

// Runs the override on the URL's record and writes the record back. Like the URL API,
// a value that fails part-way keeps what the parser had already set (a host followed by
// an out-of-range port still changes the host).
bool overrideAndCommit(Url& url, UrlRecord record, std::string_view input, ParserState state) {
  detail::ParseOutcome outcome = runOverride(input, record, state);
  // Failed is let through on purpose, so a false result does not mean the URL stayed the same. The
  // record is a copy, so returning here drops its edits.
  if (outcome == detail::ParseOutcome::Unchanged || !detail::fitsInUrl(record)) return false;
  url = Url::fromRecord(record);
  return outcome == detail::ParseOutcome::Ok;
}

}  // namespace

// Only Failed is an error; an Unchanged outcome counts as success. The record is edited in place,
// so after an error the caller should not expect its old contents.
Status parseWithStateOverride(std::string_view input, UrlRecord& url, ParserState stateOverride) {
  const char* error = nullptr;
  if (runOverride(input, url, stateOverride, &error) == detail::ParseOutcome::Failed) {
    return fail(error);
  }
  return {};
}

// Works on a copy of the record and writes it back only on success, so unlike the setters a
// failure leaves the URL as it was.
Status parseWithStateOverride(std::string_view input, Url& url, ParserState stateOverride) {
  UrlRecord record = url.record();
  Status status = parseWithStateOverride(input, record, stateOverride);
  if (status && !detail::fitsInUrl(record)) return fail("Invalid URL: too long");
  if (status) url = Url::fromRecord(record);
  return status;
}

// Parses the value as a whole new URL. The assignment runs only if that succeeds; otherwise the
// error is returned and this URL is kept.
Status Url::setHref(std::string_view value) {
  return parse(value).transform([this](Url&& parsed) { *this = std::move(parsed); });
}

bool Url::setProtocol(std::string_view value) {
  // The added colon ends the scheme for the parser, so a bare "https" is read as "https:".
  std::string input(value);
  input.push_back(':');
  return overrideAndCommit(*this, record(), input, ParserState::SchemeStart);
}

// Bypasses the parser: the value is percent-encoded as a whole, so a ":" or "@" in it cannot be
// taken for a delimiter.
bool Url::setUsername(std::string_view value) {
  UrlRecord updated = record();
  if (updated.cannotHaveUsernamePasswordPort()) return false;
  // Checked before encoding, which can turn one byte into three; the result is measured again by
  // fitsInUrl() below.
  if (value.size() > detail::kMaxInputLength) return false;
  updated.username = percentEncode(value, EncodeSet::Userinfo);
  if (!detail::fitsInUrl(updated)) return false;
  *this = fromRecord(updated);
  return true;
}

bool Url::setPassword(std::string_view value) {
  UrlRecord updated = record();
  if (updated.cannotHaveUsernamePasswordPort()) return false;
  if (value.size() > detail::kMaxInputLength) return false;
  updated.password = percentEncode(value, EncodeSet::Userinfo);
  if (!detail::fitsInUrl(updated)) return false;
  *this = fromRecord(updated);
  return true;
}

bool Url::setHost(std::string_view value) {
  // A URL with an opaque path has no place for a host, so it is refused before parsing.
  if (hasOpaquePath()) return false;
  return overrideAndCommit(*this, record(), value, ParserState::Host);
}

bool Url::setHostname(std::string_view value) {
  if (hasOpaquePath()) return false;
  return overrideAndCommit(*this, record(), value, ParserState::Hostname);
}

bool Url::setPort(std::string_view value) {
  UrlRecord updated = record();
  if (updated.cannotHaveUsernamePasswordPort()) return false;
  // An empty value removes the port, so the URL goes back to its scheme's default; this case never
  // reaches the parser.
  if (value.empty()) {
    updated.port.reset();
    *this = fromRecord(updated);
    return true;
  }
  return overrideAndCommit(*this, std::move(updated), value, ParserState::Port);
}

bool Url::setPathname(std::string_view value) {
  if (hasOpaquePath()) return false;
  UrlRecord updated = record();
  // The old path must go first, or the parser would add the new segments after the existing ones.
  updated.path.clear();
  return overrideAndCommit(*this, std::move(updated), value, ParserState::PathStart);
}

bool Url::setSearch(std::string_view value) {
  UrlRecord updated = record();
  if (value.empty()) {
    updated.query.reset();
    *this = fromRecord(updated);
    return true;
  }
  if (value.front() == '?') value.remove_prefix(1);
  // Replaces the old query with an empty one for the parser to fill. An empty query differs from
  // none: the value "" takes the branch above and removes it, while "?" gets here.
  updated.query.emplace();
  return overrideAndCommit(*this, std::move(updated), value, ParserState::Query);
}

// Works like setSearch(): "" removes the fragment, and otherwise one leading "#" is dropped and
// the parser fills a fresh, empty fragment.
bool Url::setHash(std::string_view value) {
  UrlRecord updated = record();
  if (value.empty()) {
    updated.fragment.reset();
    *this = fromRecord(updated);
    return true;
  }
  if (value.front() == '#') value.remove_prefix(1);
  updated.fragment.emplace();
  return overrideAndCommit(*this, std::move(updated), value, ParserState::Fragment);
}

}  // namespace dovra::url
