// What the freedesktop notification server's signals mean for the notifications this
// program has on screen, without GLib: the backend turns a signal's arguments into plain
// values and asks here whether to close the notification it names.
#pragma once

#include <cstdint>
#include <optional>
#include <set>
#include <span>
#include <string>
#include <string_view>
#include <variant>

namespace dovra::gtk {

// One signal argument: a D-Bus uint32, a string, or anything else.
struct OtherArgument {
  bool operator==(const OtherArgument&) const = default;
};
using SignalArgument = std::variant<OtherArgument, uint32_t, std::string>;

// A signal about one notification: its id, and whether the user dealt with it (a click on
// it or one of its actions, or a dismissal), so it should leave the server's list; for a
// click, the key of the action ("default": the notification itself).
struct NotificationSignal {
  uint32_t id = 0;
  bool byUser = false;
  std::string action = {};
  bool operator==(const NotificationSignal&) const = default;
};

// ActionInvoked (u id, s action key) and NotificationClosed (u id, u reason); none for
// any other signal or arguments of another shape.
std::optional<NotificationSignal> readNotificationSignal(std::string_view signal,
                                                         std::span<const SignalArgument> arguments);

// The ids of this program's notifications the server still shows.
class ShownNotifications {
 public:
  void add(uint32_t id) { ids_.insert(id); }
  // Forgets the notification a signal names; true when it was ours and the user dealt
  // with it, so the server should be asked to close it.
  bool settle(const NotificationSignal& signal);
  size_t size() const { return ids_.size(); }

 private:
  std::set<uint32_t> ids_;
};

}  // namespace dovra::gtk
