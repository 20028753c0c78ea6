#include "platform/cocoa/cocoa_notifications.h"

#import <CoreServices/CoreServices.h>
#import <Foundation/Foundation.h>
#include <dispatch/dispatch.h>
#include <objc/runtime.h>

#include <cstdint>
#include <set>

#include "platform/cocoa/cocoa_rules.h"
#include "platform/cocoa/cocoa_strings.h"

using dovra::platform::cocoa::NotificationCentre;

// NSUserNotificationCenter is deprecated from macOS 11 on in favour of the UserNotifications
// framework. It stays the centre here: it asks the user for no authorization and also serves
// an executable started outside its bundle.
#pragma clang diagnostic ignored "-Wdeprecated-declarations"

// The centre's delegate: confirms deliveries to the waiting task and takes a notification off
// the delivered list once the user has clicked or closed it. It does not answer whether to
// present notifications while the application is frontmost, so the system's default holds.
@interface DovraNotificationDelegate : NSObject <NSUserNotificationCenterDelegate> {
  NotificationCentre* centre_;
}
- (instancetype)initWithCentre:(NotificationCentre*)centre;
- (void)detach;
@end

@implementation DovraNotificationDelegate

- (instancetype)initWithCentre:(NotificationCentre*)centre {
  if ((self = [super init])) centre_ = centre;
  return self;
}

- (void)detach {
  centre_ = nullptr;
}

- (void)userNotificationCenter:(NSUserNotificationCenter*)center
        didDeliverNotification:(NSUserNotification*)notification {
  (void)center;
  if (centre_ != nullptr) {
    centre_->reportDelivered(dovra::platform::cocoa::toStdString(notification.identifier));
  }
}

- (void)userNotificationCenter:(NSUserNotificationCenter*)center
       didActivateNotification:(NSUserNotification*)notification {
  [center removeDeliveredNotification:notification];
  if (centre_ != nullptr) {
    centre_->reportClicked(dovra::platform::cocoa::toStdString(notification.identifier));
  }
}

// Sent by the notification centre when the user closes an alert with its close button. It is
// not declared in the public protocol; a delegate that lacks it simply keeps the entry.
- (void)userNotificationCenter:(NSUserNotificationCenter*)center
               didDismissAlert:(NSUserNotification*)notification {
  [center removeDeliveredNotification:notification];
  if (centre_ != nullptr) {
    centre_->reportDismissed(dovra::platform::cocoa::toStdString(notification.identifier));
  }
}

@end

namespace dovra::platform::cocoa {
namespace {

bool knownToLaunchServices(const std::string& identifier) {
  CFArrayRef applications = LSCopyApplicationURLsForBundleIdentifier(
      (__bridge CFStringRef)toNSString(identifier), nullptr);
  if (applications == nullptr) return false;
  bool known = CFArrayGetCount(applications) > 0;
  CFRelease(applications);
  return known;
}

struct WaitContext {
  std::weak_ptr<NotificationCentre> centre;
  std::string identifier;
};

}  // namespace

void useSenderIdentity(const std::string& identifier) {
  NSBundle* mainBundle = [NSBundle mainBundle];
  NSString* identity = toNSString(identifier);
  if ([[mainBundle bundleIdentifier] isEqualToString:identity]) return;

  // Replace -[NSBundle bundleIdentifier] for the main bundle only; every other bundle still
  // answers with its own identifier through the original implementation.
  Method method = class_getInstanceMethod([NSBundle class], @selector(bundleIdentifier));
  IMP original = method_getImplementation(method);
  IMP replacement = imp_implementationWithBlock(^NSString*(NSBundle* bundle) {
    if (bundle == mainBundle) return identity;
    return reinterpret_cast<NSString* (*)(id, SEL)>(original)(bundle, @selector(bundleIdentifier));
  });
  method_setImplementation(method, replacement);
}

NotificationCentre::NotificationCentre(std::string appIdentifier)
    : appIdentifier_(std::move(appIdentifier)) {}

NotificationCentre::~NotificationCentre() {
  if (delegate_ != nil) {
    [delegate_ detach];
    NSUserNotificationCenter* centre = [NSUserNotificationCenter defaultUserNotificationCenter];
    if (centre.delegate == delegate_) centre.delegate = nil;
  }
}

void NotificationCentre::prepareOnce() {
  if (prepared_) return;
  prepared_ = true;
  // The sender identity must be in place before the default centre is first created: the
  // centre reads the bundle identifier once, when it is made.
  useSenderIdentity(
      notificationSenderIdentifier(appIdentifier_, knownToLaunchServices(appIdentifier_)));
  delegate_ = [[DovraNotificationDelegate alloc] initWithCentre:this];
  [NSUserNotificationCenter defaultUserNotificationCenter].delegate = delegate_;
}

void NotificationCentre::deliver(const Notification& notification,
                                 std::function<void(bool)> delivered) {
  prepareOnce();

  NSUserNotification* note = [[NSUserNotification alloc] init];
  // A fresh random identifier: no notification ever replaces another.
  std::string identifier = toStdString([[NSUUID UUID] UUIDString]);
  note.identifier = toNSString(identifier);
  note.title = toNSString(notification.title);
  note.informativeText = toNSString(notification.body);
  note.hasActionButton = NO;
  NotificationSound sound = notificationSound(notification.sound);
  switch (sound.kind) {
    case SoundKind::None:
      note.soundName = nil;
      break;
    case SoundKind::SystemDefault:
      note.soundName = NSUserNotificationDefaultSoundName;
      break;
    case SoundKind::Named:
      note.soundName = toNSString(sound.name);
      break;
  }

  forgetGoneNotifications();
  bool waitForReport = delivered || notification.onClicked;
  if (delivered) waiting_[identifier] = std::move(delivered);
  clickActions_.add(identifier, notification.onClicked);
  [[NSUserNotificationCenter defaultUserNotificationCenter] deliverNotification:note];

  if (waitForReport) {
    auto* context = new WaitContext{weak_from_this(), identifier};
    dispatch_after_f(
        dispatch_time(DISPATCH_TIME_NOW, static_cast<int64_t>(kDeliveryWaitSeconds * NSEC_PER_SEC)),
        dispatch_get_main_queue(), context, [](void* raw) {
          std::unique_ptr<WaitContext> owned(static_cast<WaitContext*>(raw));
          if (auto centre = owned->centre.lock()) centre->giveUpWaiting(owned->identifier);
        });
  }
}

void NotificationCentre::reportDelivered(const std::string& identifier) {
  clickActions_.settle(identifier);
  auto entry = waiting_.find(identifier);
  if (entry == waiting_.end()) return;
  auto delivered = std::move(entry->second);
  waiting_.erase(entry);
  delivered(true);
}

void NotificationCentre::reportClicked(const std::string& identifier) {
  if (auto action = clickActions_.take(identifier)) action();
}

void NotificationCentre::reportDismissed(const std::string& identifier) {
  clickActions_.forget(identifier);
}

void NotificationCentre::giveUpWaiting(const std::string& identifier) {
  clickActions_.settle(identifier);
  auto entry = waiting_.find(identifier);
  if (entry == waiting_.end()) return;
  auto delivered = std::move(entry->second);
  waiting_.erase(entry);
  delivered(false);
}

// The centre keeps a limited list of each application's notifications and lets the user
// clear it; a notification no longer in it can never be clicked.
void NotificationCentre::forgetGoneNotifications() {
  if (clickActions_.size() == 0) return;
  NSUserNotificationCenter* centre = [NSUserNotificationCenter defaultUserNotificationCenter];
  std::set<std::string> held;
  for (NSUserNotification* note in centre.deliveredNotifications) {
    held.insert(toStdString(note.identifier));
  }
  clickActions_.keepOnly(held);
}

}  // namespace dovra::platform::cocoa
