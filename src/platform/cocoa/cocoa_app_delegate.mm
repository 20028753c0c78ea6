#import "platform/cocoa/cocoa_app_delegate.h"

#include <string>
#include <utility>
#include <vector>

#include "platform/cocoa/cocoa_strings.h"
#include "platform/menu_model.h"

using dovra::platform::cocoa::toStdString;

@implementation DovraApplicationDelegate

- (instancetype)initWithPlatform:(dovra::platform::Platform*)platform
                     productName:(const std::string&)productName
                         version:(const std::string&)version {
  if ((self = [super init])) {
    platform_ = platform;
    target_ = nullptr;
    productName_ = productName;
    version_ = version;
  }
  return self;
}

- (void)setReopenWindows:(std::function<bool()>)reopenWindows {
  reopenWindows_ = std::move(reopenWindows);
}

- (void)setTarget:(dovra::platform::ApplicationDelegate*)target {
  target_ = target;
}

- (void)applicationDidFinishLaunching:(NSNotification*)notification {
  (void)notification;
  if (target_ != nullptr) target_->onReady();
}

// Links of the application's URL schemes, in the order the system gives them. Links that
// start the program may arrive before the ready event.
- (void)application:(NSApplication*)application openURLs:(NSArray<NSURL*>*)urls {
  (void)application;
  std::vector<std::string> texts;
  texts.reserve(urls.count);
  for (NSURL* url in urls) texts.push_back(toStdString(url.absoluteString));
  if (target_ != nullptr) target_->onOpenedUrls(texts);
}

// Every termination AppKit handles: the Quit item and Command-Q, the Dock's Quit, and the
// quit Apple Event of a logout, restart or shutdown. The core delivers the exit event now,
// inside this call, and the answer lets AppKit go on and end the process with status 0.
// Cancelling would make a logout or shutdown stop and ask the user. The program's own
// endings (the last window closed, an exit request) end the run loop instead, and the exit
// event comes after it; the core delivers it once whichever comes first.
- (NSApplicationTerminateReply)applicationShouldTerminate:(NSApplication*)sender {
  (void)sender;
  if (target_ != nullptr) target_->onTerminate();
  return NSTerminateNow;
}

// The core decides what closing the last window means (it ends the program).
- (BOOL)applicationShouldTerminateAfterLastWindowClosed:(NSApplication*)sender {
  (void)sender;
  return NO;
}

// A click on the Dock icon (or opening the running application again) while none of its
// windows is on screen. A window that is ordered out comes back; when there is none, AppKit
// does what it always does (brings back a minimized window).
- (BOOL)applicationShouldHandleReopen:(NSApplication*)sender hasVisibleWindows:(BOOL)flag {
  (void)sender;
  if (flag || !reopenWindows_) return YES;
  return reopenWindows_() ? NO : YES;
}

// The application restores no window state of its own, so nothing it would encode needs
// more than secure coding. Asked from macOS 12 on; without it macOS 14 warns at start-up.
- (BOOL)applicationSupportsSecureRestorableState:(NSApplication*)app {
  (void)app;
  return YES;
}

- (void)showAboutPanel:(id)sender {
  (void)sender;
  if (platform_ != nullptr) platform_->showAbout(productName_, version_);
  if (target_ != nullptr) target_->onMenuAction(static_cast<int>(dovra::MenuAction::About));
}

@end
