// What a page asks the user through its web view: alert(), confirm(), prompt() and the file
// chooser of <input type=file>. Each is a sheet on the web view's window, one at a time, in
// the order asked. Objective-C++ only; main thread.
//
// Every completion handler is called exactly once: with the user's answer, or with the
// answer that means "dismissed" (nothing, NO, nil) when the web view has no window or when
// the dialogs are closed. The owner closes them when the window closes.
#pragma once

#import <AppKit/AppKit.h>
#import <WebKit/WebKit.h>

#include <memory>

#include "platform/cocoa/cocoa_sheet_queue.h"

// Going away dismisses what is left, as -close does.
@interface DovraPageDialogs : NSObject {
  std::shared_ptr<dovra::platform::cocoa::SheetQueue> sheets_;
}
- (void)alertWithMessage:(NSString*)message
                 inFrame:(WKFrameInfo*)frame
               ofWebView:(WKWebView*)webView
              completion:(void (^)(void))completion;
- (void)confirmWithMessage:(NSString*)message
                   inFrame:(WKFrameInfo*)frame
                 ofWebView:(WKWebView*)webView
                completion:(void (^)(BOOL confirmed))completion;
- (void)promptWithMessage:(NSString*)message
              defaultText:(NSString*)defaultText
                  inFrame:(WKFrameInfo*)frame
                ofWebView:(WKWebView*)webView
               completion:(void (^)(NSString* text))completion;
- (void)chooseFilesWithParameters:(WKOpenPanelParameters*)parameters
                        ofWebView:(WKWebView*)webView
                       completion:(void (^)(NSArray<NSURL*>* files))completion;
// Dismisses the dialog on show and every one waiting, and every later one at once.
- (void)close;
@end
