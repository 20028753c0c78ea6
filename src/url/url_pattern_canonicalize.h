// The canonical form of a piece of a URL component, as the URL parser would write it. These
// are the encoding callbacks of URL pattern compilation (applied to the literal text of a
// pattern) and the canonicalization of component-wise inputs.
#pragma once

#include <optional>
#include <string>
#include <string_view>

#include "support/result.h"

namespace dovra::url::pattern {

Result<std::string> canonicalProtocol(std::string_view value);
Result<std::string> canonicalUsername(std::string_view value);
Result<std::string> canonicalPassword(std::string_view value);
Result<std::string> canonicalHostname(std::string_view value);
// A bracketed IPv6 hostname pattern: only hex digits, "[", "]" and ":", lowered.
Result<std::string> canonicalIpv6Hostname(std::string_view value);
Result<std::string> canonicalPort(std::string_view value);
Result<std::string> canonicalPathname(std::string_view value);
Result<std::string> canonicalOpaquePathname(std::string_view value);
Result<std::string> canonicalSearch(std::string_view value);
Result<std::string> canonicalHash(std::string_view value);

// The same for an input whose protocol is known (an empty protocol counts as unknown).
Result<std::string> canonicalHostnameFor(std::string_view value, std::string_view protocol);
Result<std::string> canonicalPortFor(std::string_view value, std::string_view protocol);

}  // namespace dovra::url::pattern
