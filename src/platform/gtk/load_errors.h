// Reads the error WebKitGTK reports for a failed load as the kind of failure the core
// decides on. WebKit passes its own errors (WebKitNetworkError, WebKitPolicyError,
// WebKitDownloadError) and those of GIO underneath it (GIOError, GResolverError, GTlsError).
#pragma once

#include <glib.h>

#include "platform/platform.h"

namespace dovra::gtk {

platform::LoadErrorKind loadErrorKind(const GError* error);

}  // namespace dovra::gtk
