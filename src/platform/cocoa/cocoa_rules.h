// The macOS backend's decisions that need no AppKit: which sound a notification plays,
// whom notifications are attributed to, how a menu key becomes an AppKit key equivalent,
// and how AppKit's geometry maps onto the seam's. Plain C++, unit-tested on every platform.
#pragma once

#include <cstdint>
#include <optional>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

#include "platform/menu_model.h"
#include "platform/platform.h"

namespace dovra::platform::cocoa {

// ---- Notifications ----

// The sound name that asks for the system's default notification sound.
inline constexpr std::string_view kDefaultSoundName = "NSUserNotificationDefaultSoundName";

enum class SoundKind { None, SystemDefault, Named };
struct NotificationSound {
  SoundKind kind = SoundKind::None;
  std::string name;  // Named only
  bool operator==(const NotificationSound&) const = default;
};
// No sound for an absent or empty name, the system default for kDefaultSoundName, and
// otherwise the sound of that name, passed on unchanged.
NotificationSound notificationSound(const std::optional<std::string>& soundName);

// Notifications of an application that the system's application registry does not know
// are attributed to Terminal, the one sender every Mac has.
inline constexpr std::string_view kFallbackSenderIdentifier = "com.apple.Terminal";
std::string notificationSenderIdentifier(std::string_view appIdentifier,
                                         bool knownToLaunchServices);

// ---- Menus ----

// A key equivalent as AppKit takes it: the characters of the key and the modifier flags.
struct CocoaKey {
  std::string characters;  // UTF-8; empty: the item has no key equivalent
  bool command = false, shift = false, option = false, control = false;
  bool operator==(const CocoaKey&) const = default;
};
// Letters and digits stay as they are (lower case; Shift is a modifier flag, not an upper-case
// letter); "F1".."F35" become AppKit's function-key characters. A key AppKit cannot express
// gives no key equivalent rather than a wrong one.
CocoaKey cocoaKey(const KeyEquivalent& key);

// The AppKit action message of a standard menu action (for example "performClose:"), or
// empty for the actions the backend handles itself (About, Services).
std::string_view standardSelector(MenuAction action);

// ---- Geometry ----

// AppKit views count y from the bottom unless they are flipped; the seam counts from the top.
Point topLeftPoint(Point inView, double viewHeight, bool viewIsFlipped);

// A rectangle in AppKit's global screen space (origin at the bottom left of the primary
// screen, y upwards, points) as the seam's top-left position in physical pixels.
Point topLeftScreenPosition(double x, double y, double height, double primaryScreenHeight,
                            double scaleFactor);

// ---- The "ipc" scheme ----

// The header fields of a scheme response as an HTTP response carries them: one field per name
// (compared without regard to case; the first spelling is kept, repeated values are joined
// with ", "), plus the content type as "Content-Type" unless the headers already name one.
std::vector<std::pair<std::string, std::string>> responseHeaderFields(
    const SchemeResponse& response);

}  // namespace dovra::platform::cocoa
