// Url: the serialized URL with component offsets; parsing entry points and getters.
#include "url/url.h"

#include <charconv>
#include <cstring>
#include <string>
#include <string_view>

#include "url/url_input.h"
#include "url/url_parser.h"

namespace dovra::url {

// Writes a URL record out as href and records where each component landed.
struct UrlBuilder {
  // Works in two passes: the exact length is added up first, then the pieces are written left to
  // right through a raw pointer, noting each component's offset as the writer reaches it. The
  // getters only slice by these offsets, so the order of the writes is the layout they depend on.
  static Url build(const UrlRecord& record) {
    const bool hasHost = record.hostKind != HostKind::None;
    const bool credentials = hasHost && record.includesCredentials();
    // "/." keeps a path that starts with an empty segment from reading as an authority.
    const bool pathNeedsDot =
        !hasHost && !record.opaquePath && record.path.size() > 1 && record.path[1] == '/';
    // Five digits suffice for the largest port, 65535.
    char portDigits[6];
    size_t portLength = 0;
    if (hasHost && record.port) {
      portLength = static_cast<size_t>(
          std::to_chars(portDigits, portDigits + sizeof portDigits, *record.port).ptr - portDigits);
    }
    size_t size = record.scheme.size() + 1 + record.path.size();
    if (hasHost) size += 2 + record.host.size() + (portLength ? portLength + 1 : 0);
    if (credentials) {
      size += record.username.size() + 1;
      if (!record.password.empty()) size += record.password.size() + 1;
    }
    if (pathNeedsDot) size += 2;
    if (record.query) size += record.query->size() + 1;
    if (record.fragment) size += record.fragment->size() + 1;

    Url url;
    std::string& href = url.href_;
    href.resize(size);
    char* const begin = href.data();
    char* out = begin;
    // The empty check keeps memcpy from being handed the null data pointer an empty view may have.
    auto put = [&out](std::string_view piece) {
      if (!piece.empty()) std::memcpy(out, piece.data(), piece.size());
      out += piece.size();
    };
    auto offset = [&out, begin] { return static_cast<uint32_t>(out - begin); };

    put(record.scheme);
    url.schemeEnd_ = offset();
    *out++ = ':';
    if (hasHost) {
      put("//");
      url.usernameStart_ = offset();
      if (credentials) {
        put(record.username);
        url.usernameEnd_ = offset();
        if (!record.password.empty()) *out++ = ':';
        url.passwordStart_ = offset();
        put(record.password);
        url.passwordEnd_ = offset();
        *out++ = '@';
      } else {
        url.usernameEnd_ = url.passwordStart_ = url.passwordEnd_ = url.usernameStart_;
      }
      url.hostStart_ = offset();
      put(record.host);
      url.hostEnd_ = offset();
      if (portLength != 0) {
        *out++ = ':';
        put(std::string_view(portDigits, portLength));
      }
    } else {
      // Taken before "/." is written, so for a URL without a host those two characters lie between
      // hostEnd_ and pathStart_ and belong to no component.
      url.usernameStart_ = url.usernameEnd_ = url.passwordStart_ = url.passwordEnd_ =
          url.hostStart_ = url.hostEnd_ = offset();
      if (pathNeedsDot) put("/.");
    }
    url.pathStart_ = offset();
    put(record.path);
    // Taken before the "?", so a null query leaves queryStart_ equal to fragmentStart_, while an
    // empty one leaves them one apart.
    url.queryStart_ = offset();
    if (record.query) {
      *out++ = '?';
      put(*record.query);
    }
    url.fragmentStart_ = offset();
    if (record.fragment) {
      *out++ = '#';
      put(*record.fragment);
    }
    url.hasQuery_ = record.query.has_value();
    url.hasFragment_ = record.fragment.has_value();
    url.opaquePath_ = record.opaquePath;
    url.hostKind_ = record.hostKind;
    url.port_ = record.port;
    return url;
  }
};

namespace detail {

// The sum leaves out the separators and port digits. They come to at most 13 bytes (":", "//",
// ":", "@", ":65535", "?", "#"), well within the margin of 64, so a record that passes has offsets
// that fit in uint32_t.
bool fitsInUrl(const UrlRecord& record) {
  size_t size = record.scheme.size() + record.username.size() + record.password.size() +
                record.host.size() + record.path.size() +
                (record.query ? record.query->size() : 0) +
                (record.fragment ? record.fragment->size() : 0);
  return size < UINT32_MAX - 64;
}

// The fragment is not carried over, here or in the overload for Url.
BaseView BaseView::of(const UrlRecord& url) {
  BaseView view;
  view.scheme = url.scheme;
  view.username = url.username;
  view.password = url.password;
  view.hostKind = url.hostKind;
  view.host = url.host;
  view.port = url.port;
  view.path = url.path;
  view.opaquePath = url.opaquePath;
  if (url.query) view.query = *url.query;
  return view;
}

BaseView BaseView::of(const Url& url) {
  BaseView view;
  view.scheme = url.scheme();
  view.username = url.username();
  view.password = url.password();
  view.hostKind = url.hostKind();
  view.host = url.hostname();
  view.port = url.portNumber();
  view.path = url.pathname();
  view.opaquePath = url.hasOpaquePath();
  view.query = url.query();
  return view;
}

}  // namespace detail

// The same state that building a default UrlRecord gives: the ":" at index 0 and every later
// component empty at index 1, the end of href_.
Url::Url() : href_(":") {
  schemeEnd_ = 0;
  usernameStart_ = usernameEnd_ = passwordStart_ = passwordEnd_ = hostStart_ = hostEnd_ =
      pathStart_ = queryStart_ = fragmentStart_ = 1;
}

namespace {

// Runs the basic URL parser on a fresh record; returns the error, or nullptr on success.
const char* parseIntoRecord(std::string_view input, const detail::BaseView* base,
                            UrlRecord& record) {
  if (input.size() > detail::kMaxInputLength) return "Invalid URL: longer than 128 MiB";
  std::string storage;
  std::string_view prepared = detail::prepareInput(input, storage, /*trim=*/true);
  detail::ParseResult result = detail::runBasicParser(prepared, record, base, std::nullopt);
  // A failed result has to carry a non-null error, because callers take nullptr as success.
  return result.outcome == detail::ParseOutcome::Failed ? result.error : nullptr;
}

}  // namespace

Result<Url> Url::parse(std::string_view input, const Url* base) {
  detail::BaseView baseView;
  if (base != nullptr) baseView = detail::BaseView::of(*base);
  UrlRecord record;
  // The parser gets a null pointer, not an empty view, when there is no base.
  if (const char* error = parseIntoRecord(input, base ? &baseView : nullptr, record)) {
    return fail(error);
  }
  return UrlBuilder::build(record);
}

Result<Url> Url::parse(std::string_view input, std::string_view base) {
  // The base is only read, so it stays a record and is never serialized.
  UrlRecord baseRecord;
  // A bad base fails the call even when the input is absolute and would parse without it.
  if (const char* error = parseIntoRecord(base, nullptr, baseRecord)) return fail(error);
  detail::BaseView baseView = detail::BaseView::of(baseRecord);
  UrlRecord record;
  if (const char* error = parseIntoRecord(input, &baseView, record)) return fail(error);
  return UrlBuilder::build(record);
}

bool Url::canParse(std::string_view input, const Url* base) { return parse(input, base).ok(); }

// detail::fitsInUrl tells beforehand whether a record is small enough.
Url Url::fromRecord(const UrlRecord& record) { return UrlBuilder::build(record); }

// The inverse of UrlBuilder::build. A "/." before the path is not part of pathname(), so it is
// dropped here and build adds it again for a path such as "//x".
UrlRecord Url::record() const {
  UrlRecord record;
  record.scheme.assign(scheme());
  record.username.assign(username());
  record.password.assign(password());
  record.hostKind = hostKind_;
  record.host.assign(hostname());
  record.port = port_;
  record.path.assign(pathname());
  record.opaquePath = opaquePath_;
  if (auto q = query()) record.query.emplace(*q);
  if (auto f = fragment()) record.fragment.emplace(*f);
  return record;
}

// This and the other string_view getters point into href_, so their results must not be used once
// the Url is changed or destroyed.
std::string_view Url::scheme() const { return std::string_view(href_).substr(0, schemeEnd_); }

std::string Url::protocol() const { return href_.substr(0, schemeEnd_ + 1); }

std::string_view Url::username() const {
  return std::string_view(href_).substr(usernameStart_, usernameEnd_ - usernameStart_);
}

std::string_view Url::password() const {
  return std::string_view(href_).substr(passwordStart_, passwordEnd_ - passwordStart_);
}

std::string Url::host() const {
  // Without this check a hostless URL with "/." before its path would return "/." as its host.
  if (hostKind_ == HostKind::None) return {};
  // hostname and ":port" sit together in href, right before the path.
  size_t end = pathStart_;
  return href_.substr(hostStart_, end - hostStart_);
}

std::string_view Url::hostname() const {
  return std::string_view(href_).substr(hostStart_, hostEnd_ - hostStart_);
}

std::string Url::port() const {
  if (!port_) return {};
  return href_.substr(hostEnd_ + 1, pathStart_ - hostEnd_ - 1);
}

std::optional<uint16_t> Url::portNumber() const { return port_; }

std::string_view Url::pathname() const {
  return std::string_view(href_).substr(pathStart_, queryStart_ - pathStart_);
}

std::optional<std::string_view> Url::query() const {
  // For a null query the unsigned length below would wrap around.
  if (!hasQuery_) return std::nullopt;
  return std::string_view(href_).substr(queryStart_ + 1, fragmentStart_ - queryStart_ - 1);
}

std::optional<std::string_view> Url::fragment() const {
  // With a null fragment fragmentStart_ is href_.size(), and substr from one past that would
  // throw.
  if (!hasFragment_) return std::nullopt;
  return std::string_view(href_).substr(fragmentStart_ + 1);
}

std::string Url::search() const {
  // A length of 1 is a lone "?", for which query() still returns an empty, non-null value.
  if (!hasQuery_ || fragmentStart_ - queryStart_ <= 1) return {};
  return href_.substr(queryStart_, fragmentStart_ - queryStart_);
}

std::string Url::hash() const {
  if (!hasFragment_ || href_.size() - fragmentStart_ <= 1) return {};
  return href_.substr(fragmentStart_);
}

std::string_view Url::hrefWithoutFragment() const {
  return std::string_view(href_).substr(0, fragmentStart_);
}

bool Url::includesCredentials() const {
  return usernameEnd_ > usernameStart_ || passwordEnd_ > passwordStart_;
}

std::string Url::origin() const {
  std::string_view s = scheme();
  if (s == "blob") {
    // The origin of the URL in the path, when that is an http(s) URL.
    Result<Url> inner = parse(pathname());
    if (inner && (inner->scheme() == "http" || inner->scheme() == "https")) {
      return inner->origin();
    }
    return "null";
  }
  // "file" is special too but is left out, so its origin is "null".
  if (s == "http" || s == "https" || s == "ws" || s == "wss" || s == "ftp") {
    std::string serialized(s);
    serialized.append("://");
    serialized.append(host());
    return serialized;
  }
  return "null";
}

}  // namespace dovra::url
