// Notifications on the system's user-notification centre (NSUserNotificationCenter).
// Objective-C++ only. Everything here runs on the main thread.
#pragma once

#import <Foundation/Foundation.h>

#include <functional>
#include <map>
#include <memory>
#include <string>

#include "platform/cocoa/cocoa_click_actions.h"
#include "platform/platform.h"

@class DovraNotificationDelegate;

namespace dovra::platform::cocoa {

class NotificationCentre : public std::enable_shared_from_this<NotificationCentre> {
 public:
  explicit NotificationCentre(std::string appIdentifier);
  ~NotificationCentre();
  NotificationCentre(const NotificationCentre&) = delete;
  NotificationCentre& operator=(const NotificationCentre&) = delete;

  // Hands the notification to the centre at once. `delivered(true)` follows when the centre
  // reports it delivered; `delivered(false)` when it has not within kDeliveryWait.
  void deliver(const Notification& notification, std::function<void(bool)> delivered);

  // From the centre's delegate.
  void reportDelivered(const std::string& identifier);
  // The user clicked the notification (its click action runs), or closed it.
  void reportClicked(const std::string& identifier);
  void reportDismissed(const std::string& identifier);

  static constexpr double kDeliveryWaitSeconds = 2.0;

 private:
  void prepareOnce();
  void giveUpWaiting(const std::string& identifier);
  // Forgets the click actions of notifications the centre no longer holds.
  void forgetGoneNotifications();

  std::string appIdentifier_;
  bool prepared_ = false;
  DovraNotificationDelegate* delegate_ = nil;
  // Deliveries waiting for the centre's confirmation, by notification identifier.
  std::map<std::string, std::function<void(bool)>> waiting_;
  // What a click does, for the notifications the centre may still show.
  ClickActions clickActions_;
};

// Attributes this process's notifications to the application with `identifier`: the
// notification centre asks the main bundle for its identifier, which an executable that is
// not inside an application bundle does not have. Done at most once per process.
void useSenderIdentity(const std::string& identifier);

}  // namespace dovra::platform::cocoa
