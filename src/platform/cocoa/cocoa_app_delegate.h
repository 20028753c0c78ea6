// The NSApplication delegate: turns AppKit's application events into the seam's
// ApplicationDelegate calls. Objective-C++ only; main thread.
#pragma once

#import <AppKit/AppKit.h>

#include "platform/platform.h"

@interface DovraApplicationDelegate : NSObject <NSApplicationDelegate> {
  dovra::platform::ApplicationDelegate* target_;
}
// The core's delegate for the duration of the run loop; null outside it.
- (void)setTarget:(dovra::platform::ApplicationDelegate*)target;
// Action of the "About" menu item.
- (void)showAboutPanel:(id)sender;
@end
