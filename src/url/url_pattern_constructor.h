// Splits a URL pattern written as one string ("https://*.example.com/:id?q#top") into its
// components, without interpreting them.
#pragma once

#include <string_view>

#include "support/result.h"
#include "url/url_pattern.h"

namespace dovra::url::pattern {

// Fails only when the protocol part is not a valid pattern (telling whether it can match a
// special scheme, which decides how the rest is read, needs it compiled).
Result<UrlPatternInit> parseConstructorString(std::string_view input);

}  // namespace dovra::url::pattern
