// Screens as the seam's monitors (positions and sizes in physical pixels, y downwards from
// the top of the primary screen). Objective-C++ only; main thread.
#pragma once

#import <AppKit/AppKit.h>

#include <optional>
#include <vector>

#include "platform/platform.h"

namespace dovra::platform::cocoa {

Monitor monitorOf(NSScreen* screen);
std::vector<Monitor> allMonitors();
std::optional<Monitor> primaryMonitor();  // the screen with the menu bar

// AppKit's global coordinates start at the bottom left of the primary screen (the one with
// the menu bar); y grows upwards.
double primaryScreenHeight();

// A rectangle of AppKit's global screen space: its top-left corner in physical pixels.
Point topLeftOf(NSRect rect, double scaleFactor);

}  // namespace dovra::platform::cocoa
