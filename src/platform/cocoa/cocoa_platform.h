// The macOS backend: AppKit + WKWebView behind the platform seam. Plain C++ header, so the
// start-up code can create the platform without seeing any Objective-C.
#pragma once

#include <memory>
#include <string>

#include "platform/platform.h"

namespace dovra::platform::cocoa {

// Creates the shared NSApplication (a regular, Dock-visible application). Call on the main
// thread, before anything else touches AppKit. `appIdentifier` is the application identifier
// notifications are attributed to when the system knows an application with it.
std::unique_ptr<Platform> makeCocoaPlatform(std::string appIdentifier = "io.dovraapp.desktop");

}  // namespace dovra::platform::cocoa
