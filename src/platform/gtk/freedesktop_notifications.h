// Notifications through the freedesktop notification service (org.freedesktop.Notifications
// on the session bus). Asynchronous throughout: nothing here ever blocks the main loop.
#pragma once

#include <functional>
#include <memory>
#include <string>

#include "build_config.h"
#include "platform/gtk/main_thread_queue.h"
#include "platform/platform.h"

namespace dovra::gtk {

class FreedesktopNotifications {
 public:
  // `appName` is sent as the application name, `desktopEntry` as the "desktop-entry"
  // hint, so the notification server shows the application's name and icon. The work runs
  // on `mainThread`'s loop (by default a queue of its own, for the thread constructing it).
  explicit FreedesktopNotifications(
      std::string appName = build::kProductName, std::string desktopEntry = build::kIdentifier,
      std::shared_ptr<MainThreadQueue> mainThread = std::make_shared<MainThreadQueue>());
  ~FreedesktopNotifications();
  FreedesktopNotifications(const FreedesktopNotifications&) = delete;
  FreedesktopNotifications& operator=(const FreedesktopNotifications&) = delete;

  // Callable from any thread; returns at once. The work runs on the main loop, and
  // `delivered` runs there: true once the server answered `Notify`, false when it could
  // not be reached (no session bus, no notification service) or refused.
  void deliver(const platform::Notification& notification,
               std::function<void(bool delivered)> delivered);

  struct State;

 private:
  std::shared_ptr<MainThreadQueue> mainThread_;
  std::shared_ptr<State> state_;
};

}  // namespace dovra::gtk
