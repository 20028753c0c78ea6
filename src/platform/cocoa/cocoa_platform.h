// The macOS backend: AppKit + WKWebView behind the platform seam. Plain C++ header, so the
// start-up code can create the platform without seeing any Objective-C.
#pragma once

#include <memory>

#include "platform/platform.h"
#include "support/result.h"

namespace dovra::platform::cocoa {

// Creates the shared NSApplication as a regular, Dock-visible application. Call on the main
// thread before anything else touches AppKit. Notifications are attributed to the
// application with the identity's identifier when the system knows one; the About panel
// shows the product name and version.
Result<std::unique_ptr<Platform>> makeCocoaPlatform(const AppIdentity& identity);

}  // namespace dovra::platform::cocoa
