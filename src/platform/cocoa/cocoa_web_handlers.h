// What a window's web view reports to the shell: navigation decisions, the bridge's script
// messages (with and without an answer), requests on the "ipc" scheme, and the end of the
// web content process. Objective-C++ only; WebKit calls all of them on the main thread.
//
// Each object forwards to the window's callbacks until `detach` (the window is closing);
// WebKit may keep the objects alive a little longer than the window.
#pragma once

#import <Foundation/Foundation.h>
#import <WebKit/WebKit.h>

#include "platform/platform.h"

namespace dovra::platform::cocoa {
// Message handler names the bridge's page scripts post to.
inline constexpr const char* kScriptMessageHandlerName = "ipc";      // fire and forget
inline constexpr const char* kScriptReplyHandlerName = "ipc_reply";  // answers with a promise
inline constexpr const char* kCommandSchemeName = "ipc";
// The bridge's private content world: the handlers above exist only there.
inline constexpr const char* kBridgeWorldName = "dovra-bridge";
}  // namespace dovra::platform::cocoa

@class DovraDownloads;
@class DovraPageDialogs;

// Asked for every navigation of every frame and for every request to open a new window.
// Also reports failed main-frame loads and the documents the main frame commits, and shows
// the page's alert, confirm, prompt and file chooser (cocoa_page_dialogs.h).
@interface DovraNavigationDelegate : NSObject <WKNavigationDelegate, WKUIDelegate> {
  const dovra::platform::WindowCallbacks* callbacks_;
  BOOL failurePagePending_;  // the failed-load page is loading: its commit is not reported
  DovraDownloads* downloads_;
  NSURL* windowUrl_;
  DovraPageDialogs* dialogs_;
}
- (instancetype)initWithCallbacks:(const dovra::platform::WindowCallbacks*)callbacks;
// Also dismisses the page's dialogs: every one waiting or shown, and every later one.
- (void)detach;
// The window is about to load the failed-load page.
- (void)expectFailurePage;
// Where downloads go (see cocoa_downloads.h); none: nothing is downloaded.
@property(nonatomic, strong) DovraDownloads* downloads;
// The URL the window was created with or last asked to load. A content process that ends
// before the view has committed a document leaves nothing to reload; this is loaded then
// (CocoaWindow::doReload).
@property(nonatomic, copy) NSURL* windowUrl;
@end

// "ipc": the bridge's fallback route; the answer goes back through script evaluation.
@interface DovraScriptMessageHandler : NSObject <WKScriptMessageHandler> {
  const dovra::platform::WindowCallbacks* callbacks_;
}
- (instancetype)initWithCallbacks:(const dovra::platform::WindowCallbacks*)callbacks;
- (void)detach;
@end

// "ipc_reply": the bridge's primary route; the promise of the bridge's private script
// settles with the answer.
@interface DovraScriptReplyHandler : NSObject <WKScriptMessageHandlerWithReply> {
  const dovra::platform::WindowCallbacks* callbacks_;
}
- (instancetype)initWithCallbacks:(const dovra::platform::WindowCallbacks*)callbacks;
- (void)detach;
@end

// The "ipc" URL scheme. A request is answered at most once, on the main thread, and only
// while WebKit still wants it (a stopped task is never touched again).
@interface DovraSchemeHandler : NSObject <WKURLSchemeHandler> {
  const dovra::platform::WindowCallbacks* callbacks_;
  NSMutableSet* activeTasks_;
}
- (instancetype)initWithCallbacks:(const dovra::platform::WindowCallbacks*)callbacks;
- (void)detach;
@end
