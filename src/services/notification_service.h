// The "notification" service: native notifications for the page, through three commands
// and a page script that replaces `window.Notification`.
#pragma once

#include <atomic>
#include <chrono>
#include <memory>
#include <string>

#include "kernel/service.h"
#include "platform/platform.h"
#include "services/notification_options.h"

namespace dovra {

// Counts the delivery tasks still waiting for their confirmation. Shared with the tasks,
// so a late confirmation never touches a gone application.
struct DeliveryTracker {
  std::atomic<int> pending = 0;
};

// Stored by the service's setup step.
struct NotificationState {
  explicit NotificationState(App& application) : app(&application) {}

  App* app;
  std::shared_ptr<DeliveryTracker> deliveries = std::make_shared<DeliveryTracker>();
};

// How long a delivery task waits for the system's confirmation.
inline constexpr std::chrono::milliseconds kDeliveryConfirmationWait{2000};

Service makeNotificationService();

// What the user sees for `options`: the title (the product name when absent), the body
// (empty when absent) and the sound.
platform::Notification notificationFor(const NotificationOptions& options,
                                       const std::string& productName);

}  // namespace dovra
