/*
 * Decodes a signal by argument types and name, then matches its id against the shown ones.
 */
#include "platform/gtk/notification_signals.h"

namespace dovra::gtk {
namespace {

// NotificationClosed's reason for a dismissal by the user.
constexpr uint32_t kClosedByUser = 2;

}  // namespace

std::optional<NotificationSignal> readNotificationSignal(
    std::string_view signal, std::span<const SignalArgument> arguments) {
  if (arguments.size() != 2) return std::nullopt;
  const auto* id = std::get_if<uint32_t>(&arguments[0]);
  if (!id) return std::nullopt;
  if (const auto* action = std::get_if<std::string>(&arguments[1]);
      action && signal == "ActionInvoked")
    return NotificationSignal{*id, true, *action};
  if (signal == "NotificationClosed") {
    // Reason 2 gives byUser true; 1, an expiry, gives false.
    if (const auto* reason = std::get_if<uint32_t>(&arguments[1]))
      return NotificationSignal{*id, *reason == kClosedByUser};
  }
  return std::nullopt;
}

bool ShownNotifications::settle(const NotificationSignal& signal) {
  // Erasing comes first, so expired notifications are forgotten too; an unknown or repeated id
  // gives false.
  return ids_.erase(signal.id) != 0 && signal.byUser;
}

}  // namespace dovra::gtk
