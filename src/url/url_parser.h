// The basic URL parser's internal entry point, shared by parsing, the setters and the
// component canonicalizers.
#pragma once

#include <optional>
#include <string_view>

#include "url/url.h"

namespace dovra::url::detail {

// Longest input the parser takes. A URL keeps 32-bit offsets into its serialization, and
// percent-encoding (after UTF-8 repair) can grow an input up to nine times.
constexpr size_t kMaxInputLength = size_t{128} << 20;

// Whether a record's serialization stays addressable by 32-bit offsets.
bool fitsInUrl(const UrlRecord& record);

// The parts of a base URL the parser reads, without copying them.
struct BaseView {
  std::string_view scheme;
  std::string_view username;
  std::string_view password;
  HostKind hostKind = HostKind::None;
  std::string_view host;
  std::optional<uint16_t> port;
  std::string_view path;
  bool opaquePath = false;
  std::optional<std::string_view> query;

  static BaseView of(const Url& url);
  static BaseView of(const UrlRecord& url);
};

enum class ParseOutcome : uint8_t {
  Ok,         // the parser ran to the end or returned normally
  Unchanged,  // a state override returned early without changing the URL
  Failed,
};

struct ParseResult {
  ParseOutcome outcome = ParseOutcome::Ok;
  const char* error = nullptr;  // set when Failed
};

// Runs the basic URL parser on `input`, which must already be prepared (see prepareInput),
// writing into `url`. Without an override `url` must be a fresh record.
ParseResult runBasicParser(std::string_view input, UrlRecord& url, const BaseView* base,
                           std::optional<ParserState> stateOverride);

}  // namespace dovra::url::detail
