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

@class DovraSheetRequest;

@interface DovraPageDialogs : NSObject {
  NSMutableArray<DovraSheetRequest*>* waiting_;  // in the order asked
  DovraSheetRequest* shown_;                     // nil: no sheet on show
  NSWindow* shownParent_;
  NSWindow* shownSheet_;
  BOOL closed_;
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
