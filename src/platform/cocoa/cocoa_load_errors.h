// Reads the error WKWebView reports for a failed load (its domain's name and its code) as
// the kind of failure the core decides on. Platform-free, so it is tested everywhere.
#pragma once

#include <string_view>

#include "platform/platform.h"

namespace dovra::platform::cocoa {

LoadErrorKind loadErrorKindFor(std::string_view domain, long code);

}  // namespace dovra::platform::cocoa
