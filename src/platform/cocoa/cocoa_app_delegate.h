// The NSApplication delegate: turns AppKit's application events into the seam's
// ApplicationDelegate calls. Objective-C++ only; main thread.
#pragma once

#import <AppKit/AppKit.h>

#include <functional>
#include <string>

#include "platform/platform.h"

@interface DovraApplicationDelegate : NSObject <NSApplicationDelegate> {
  dovra::platform::Platform* platform_;
  dovra::platform::ApplicationDelegate* target_;
  std::string productName_;
  std::string version_;
  std::function<bool()> reopenWindows_;
}
// `platform` shows the About panel with the product name and version.
- (instancetype)initWithPlatform:(dovra::platform::Platform*)platform
                     productName:(const std::string&)productName
                         version:(const std::string&)version;
// What a click on the Dock icon does while no window is on screen: brings back the windows
// that are ordered out, and says whether there was any.
- (void)setReopenWindows:(std::function<bool()>)reopenWindows;
// The core's delegate for the duration of the run loop; null outside it.
- (void)setTarget:(dovra::platform::ApplicationDelegate*)target;
// Action of the "About" menu item.
- (void)showAboutPanel:(id)sender;
@end
