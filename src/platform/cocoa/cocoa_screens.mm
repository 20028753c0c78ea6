#include "platform/cocoa/cocoa_screens.h"

#include "platform/cocoa/cocoa_rules.h"
#include "platform/cocoa/cocoa_strings.h"

namespace dovra::platform::cocoa {
double primaryScreenHeight() {
  NSScreen* primary = [NSScreen screens].firstObject;
  return primary != nil ? primary.frame.size.height : 0;
}

Point topLeftOf(NSRect rect, double scaleFactor) {
  return topLeftScreenPosition(rect.origin.x, rect.origin.y, rect.size.height,
                               primaryScreenHeight(), scaleFactor);
}

Monitor monitorOf(NSScreen* screen) {
  Monitor monitor;
  monitor.name = toStdString(screen.localizedName);
  monitor.scaleFactor = screen.backingScaleFactor;
  NSRect frame = screen.frame;
  monitor.position = topLeftOf(frame, monitor.scaleFactor);
  monitor.size = {frame.size.width * monitor.scaleFactor, frame.size.height * monitor.scaleFactor};
  return monitor;
}

std::vector<Monitor> allMonitors() {
  std::vector<Monitor> monitors;
  for (NSScreen* screen in [NSScreen screens]) monitors.push_back(monitorOf(screen));
  return monitors;
}

std::optional<Monitor> primaryMonitor() {
  NSScreen* primary = [NSScreen screens].firstObject;
  if (primary == nil) return std::nullopt;
  return monitorOf(primary);
}

}  // namespace dovra::platform::cocoa
