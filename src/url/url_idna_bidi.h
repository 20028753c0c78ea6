// The Bidi rule for domain labels (RFC 5893, section 2), as domain to ASCII applies it.
#pragma once

#include <string_view>

namespace dovra::url::detail {

// Whether every label of the UTF-8 domain satisfies the Bidi rule. The rule only applies
// to a domain that has a right-to-left character (Bidi class R, AL or AN), and a label that
// has no strong direction of its own (it starts with neither L, R nor AL and has no R, AL
// or AN, e.g. "1") is not held to it.
bool satisfiesBidiRule(std::string_view domain);

}  // namespace dovra::url::detail
