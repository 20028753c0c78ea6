// The Linux backend: GTK 3 + WebKitGTK 4.1 behind the platform seam.
#pragma once

#include <memory>

#include "platform/platform.h"
#include "support/result.h"

namespace dovra::gtk {

// Initializes GTK on the calling thread, which becomes the main thread. Fails when no
// display can be opened. Site data (cookies, local storage) is kept under
// $XDG_DATA_HOME/<identifier>, the cache under $XDG_CACHE_HOME/<identifier>.
Result<std::unique_ptr<platform::Platform>> makeGtkPlatform(const platform::AppIdentity& identity);

}  // namespace dovra::gtk
