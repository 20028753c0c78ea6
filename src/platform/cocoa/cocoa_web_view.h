// The window's web view: a WKWebView that, when the window takes drags itself, keeps every
// drag away from the page and reports it to the shell instead. Objective-C++ only.
#pragma once

#import <AppKit/AppKit.h>
#import <WebKit/WebKit.h>

#include <functional>

#include "platform/platform.h"

@interface DovraWebView : WKWebView {
  BOOL takesDrags_;
  BOOL acceptsFirstMouse_;
  std::function<void(const dovra::platform::DragEvent&)> onDrag_;
}
// With `onDrag` set, the shell takes every drag over the view (whatever it carries) and the
// page sees none; without it, drags reach WebKit as usual.
- (instancetype)initWithFrame:(NSRect)frame
                configuration:(WKWebViewConfiguration*)configuration
                       onDrag:(std::function<void(const dovra::platform::DragEvent&)>)onDrag
            acceptsFirstMouse:(BOOL)acceptsFirstMouse;
// Stops reporting drags (the window is going away); they are still kept from the page.
- (void)detach;
@end
