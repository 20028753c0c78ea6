#import "platform/cocoa/cocoa_page_dialogs.h"

#include <string>

#include "platform/cocoa/cocoa_dialog_title.h"
#include "platform/cocoa/cocoa_strings.h"

using dovra::platform::cocoa::DialogOrigin;
using dovra::platform::cocoa::pageDialogTitle;
using dovra::platform::cocoa::toNSString;
using dovra::platform::cocoa::toStdString;

namespace {

// WebKit raises an exception when a completion handler is never called, and a page waits
// for ever on one; a second call is a fault too. The returned block calls `handler` the
// first time only.
template <typename... Args>
void (^once(void (^handler)(Args...)))(Args...) {
  __block void (^pending)(Args...) = [handler copy];
  return [^(Args... args) {
    void (^call)(Args...) = pending;
    pending = nil;
    if (call != nil) call(args...);
  } copy];
}

DialogOrigin originOf(WKSecurityOrigin* origin) {
  if (origin == nil) return {};
  return {toStdString(origin.protocol), toStdString(origin.host), static_cast<int>(origin.port)};
}

DialogOrigin originOf(NSURL* url) {
  if (url == nil) return {};
  return {toStdString(url.scheme), toStdString(url.host), url.port.intValue};
}

// An alert with the page's message, under a title naming the frame when it is not the
// page's own (see cocoa_dialog_title.h).
NSAlert* pageAlert(NSString* message, WKFrameInfo* frame, WKWebView* webView) {
  NSAlert* alert = [[NSAlert alloc] init];
  std::string title =
      pageDialogTitle(frame.isMainFrame, originOf(frame.securityOrigin), originOf(webView.URL));
  NSString* text = message != nil ? message : @"";
  if (title.empty()) {
    alert.messageText = text;
  } else {
    alert.messageText = toNSString(title);
    alert.informativeText = text;
  }
  return alert;
}

}  // namespace

// One dialog, waiting for its window or shown on it. `present` shows it as a sheet of the
// given window, returns the sheet, and calls `ended` once the sheet is gone (after the page
// has its answer); `dismiss` gives the page the answer of a dismissed dialog.
@interface DovraSheetRequest : NSObject {
  WKWebView* webView_;  // held only while the dialog waits or shows
  NSWindow* (^present_)(NSWindow* parent, void (^ended)(void));
  void (^dismiss_)(void);
}
@property(nonatomic, strong) WKWebView* webView;
@property(nonatomic, copy) NSWindow* (^present)(NSWindow* parent, void (^ended)(void));
@property(nonatomic, copy) void (^dismiss)(void);
@end

@implementation DovraSheetRequest
@synthesize webView = webView_;
@synthesize present = present_;
@synthesize dismiss = dismiss_;
@end

@implementation DovraPageDialogs

- (instancetype)init {
  if ((self = [super init])) waiting_ = [[NSMutableArray alloc] init];
  return self;
}

// ---- The queue ----

- (void)enqueue:(DovraSheetRequest*)request {
  if (closed_ || request.webView.window == nil) {
    request.dismiss();
    return;
  }
  [waiting_ addObject:request];
  [self showNext];
}

- (void)showNext {
  while (shown_ == nil && waiting_.count > 0) {
    DovraSheetRequest* request = waiting_.firstObject;
    [waiting_ removeObjectAtIndex:0];
    NSWindow* parent = request.webView.window;
    if (parent == nil) {  // the web view left its window while the dialog waited
      request.dismiss();
      continue;
    }
    shown_ = request;
    shownParent_ = parent;
    NSWindow* sheet = request.present(parent, ^{
      [self sheetEnded:request];
    });
    if (shown_ == request) shownSheet_ = sheet;
  }
}

- (void)sheetEnded:(DovraSheetRequest*)request {
  if (shown_ != request) return;  // closed meanwhile
  shown_ = nil;
  shownParent_ = nil;
  shownSheet_ = nil;
  [self showNext];
}

- (void)close {
  closed_ = YES;
  NSArray<DovraSheetRequest*>* waiting = [waiting_ copy];
  [waiting_ removeAllObjects];
  for (DovraSheetRequest* request in waiting) request.dismiss();

  DovraSheetRequest* shown = shown_;
  NSWindow* parent = shownParent_;
  NSWindow* sheet = shownSheet_;
  shown_ = nil;
  shownParent_ = nil;
  shownSheet_ = nil;
  if (shown == nil) return;
  // The page has its answer before the sheet goes; the sheet's own handler then finds it
  // answered and the queue closed.
  shown.dismiss();
  if (sheet != nil) [parent endSheet:sheet returnCode:NSModalResponseCancel];
}

// ---- The dialogs ----

- (void)alertWithMessage:(NSString*)message
                 inFrame:(WKFrameInfo*)frame
               ofWebView:(WKWebView*)webView
              completion:(void (^)(void))completion {
  void (^answer)(void) = once(completion);
  NSAlert* alert = pageAlert(message, frame, webView);
  [alert addButtonWithTitle:@"OK"];
  DovraSheetRequest* request = [[DovraSheetRequest alloc] init];
  request.webView = webView;
  request.dismiss = answer;
  request.present = ^NSWindow*(NSWindow* parent, void (^ended)(void)) {
    [alert beginSheetModalForWindow:parent
                  completionHandler:^(NSModalResponse returnCode) {
                    (void)returnCode;
                    answer();
                    ended();
                  }];
    return [alert window];
  };
  [self enqueue:request];
}

- (void)confirmWithMessage:(NSString*)message
                   inFrame:(WKFrameInfo*)frame
                 ofWebView:(WKWebView*)webView
                completion:(void (^)(BOOL confirmed))completion {
  void (^answer)(BOOL) = once(completion);
  NSAlert* alert = pageAlert(message, frame, webView);
  [alert addButtonWithTitle:@"OK"];
  [alert addButtonWithTitle:@"Cancel"];  // AppKit gives it Escape and Command-.
  DovraSheetRequest* request = [[DovraSheetRequest alloc] init];
  request.webView = webView;
  request.dismiss = ^{
    answer(NO);
  };
  request.present = ^NSWindow*(NSWindow* parent, void (^ended)(void)) {
    [alert beginSheetModalForWindow:parent
                  completionHandler:^(NSModalResponse returnCode) {
                    answer(returnCode == NSAlertFirstButtonReturn);
                    ended();
                  }];
    return [alert window];
  };
  [self enqueue:request];
}

- (void)promptWithMessage:(NSString*)message
              defaultText:(NSString*)defaultText
                  inFrame:(WKFrameInfo*)frame
                ofWebView:(WKWebView*)webView
               completion:(void (^)(NSString* text))completion {
  void (^answer)(NSString*) = once(completion);
  NSAlert* alert = pageAlert(message, frame, webView);
  [alert addButtonWithTitle:@"OK"];
  [alert addButtonWithTitle:@"Cancel"];
  NSTextField* field = [[NSTextField alloc] initWithFrame:NSMakeRect(0, 0, 300, 24)];
  field.stringValue = defaultText != nil ? defaultText : @"";
  alert.accessoryView = field;
  DovraSheetRequest* request = [[DovraSheetRequest alloc] init];
  request.webView = webView;
  request.dismiss = ^{
    answer(nil);
  };
  request.present = ^NSWindow*(NSWindow* parent, void (^ended)(void)) {
    [alert layout];  // so that the field exists in the sheet and can take the typing
    [[alert window] setInitialFirstResponder:field];
    [alert beginSheetModalForWindow:parent
                  completionHandler:^(NSModalResponse returnCode) {
                    answer(returnCode == NSAlertFirstButtonReturn ? [field.stringValue copy] : nil);
                    ended();
                  }];
    return [alert window];
  };
  [self enqueue:request];
}

- (void)chooseFilesWithParameters:(WKOpenPanelParameters*)parameters
                        ofWebView:(WKWebView*)webView
                       completion:(void (^)(NSArray<NSURL*>* files))completion {
  void (^answer)(NSArray<NSURL*>*) = once(completion);
  BOOL multiple = parameters.allowsMultipleSelection;
  BOOL directories = parameters.allowsDirectories;
  DovraSheetRequest* request = [[DovraSheetRequest alloc] init];
  request.webView = webView;
  request.dismiss = ^{
    answer(nil);
  };
  request.present = ^NSWindow*(NSWindow* parent, void (^ended)(void)) {
    NSOpenPanel* panel = [NSOpenPanel openPanel];
    panel.canChooseFiles = YES;
    panel.canChooseDirectories = directories;
    panel.allowsMultipleSelection = multiple;
    [panel beginSheetModalForWindow:parent
                  completionHandler:^(NSModalResponse result) {
                    answer(result == NSModalResponseOK ? [panel.URLs copy] : nil);
                    ended();
                  }];
    return panel;
  };
  [self enqueue:request];
}

@end
