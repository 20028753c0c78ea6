// The sign-in navigation guard: a navigation to the sign-in provider's authorization
// endpoint is cancelled in the window and opened in the user's default browser instead.
#pragma once

#include <string_view>

#include "url/url.h"

namespace dovra {

inline constexpr std::string_view kSignInPathPrefix = "/auth/v1/authorize";

// Whether `url` is a sign-in request: its host (as parsed, lower-case ASCII) ends with
// `hostSuffix`, byte for byte and without needing a dot before it, and its parsed,
// percent-encoded path begins with "/auth/v1/authorize". Scheme, port, query and fragment
// play no part.
bool isSignInRequest(const url::Url& url, std::string_view hostSuffix);

}  // namespace dovra
