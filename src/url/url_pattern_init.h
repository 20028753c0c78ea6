// Fills in and canonicalizes a component-wise pattern or input ("process a URLPatternInit"):
// members missing from the init come from its base URL where the base has them, and an
// input's members are canonicalized as the URL parser would write them.
#pragma once

#include "support/result.h"
#include "url/url_pattern.h"

namespace dovra::url::pattern {

enum class InitKind {
  Pattern,  // members are pattern strings: kept as written, base URL parts escaped
  Url,      // members are URL parts: canonicalized
};

// `defaults` gives each member's value before the init and its base URL apply (absent
// members of the result stay absent).
Result<UrlPatternInit> processInit(const UrlPatternInit& init, InitKind kind,
                                   const UrlPatternInit& defaults);

}  // namespace dovra::url::pattern
