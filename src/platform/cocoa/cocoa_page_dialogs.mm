#import "platform/cocoa/cocoa_page_dialogs.h"

#include <functional>
#include <memory>
#include <string>
#include <utility>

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

// The window a sheet was shown on, and the sheet, so that it can be taken down.
struct ShownSheet {
  NSWindow* parent = nil;
  NSWindow* sheet = nil;
};

}  // namespace

// Shows a sheet on the given window, returns the sheet, and calls `ended` once it is gone.
typedef NSWindow* (^DovraPresentSheet)(NSWindow* parent, void (^ended)(void));

@implementation DovraPageDialogs

- (instancetype)init {
  if ((self = [super init])) sheets_ = dovra::platform::cocoa::SheetQueue::create();
  return self;
}

- (void)close {
  sheets_->close();
}

// The sheet waits for the ones before it on any window; it is shown on the window the web
// view is in by then, and dismissed when there is none.
- (void)addSheetFor:(WKWebView*)webView
            present:(DovraPresentSheet)present
            dismiss:(void (^)(void))dismiss {
  DovraPresentSheet presentSheet = [present copy];
  void (^dismissSheet)(void) = [dismiss copy];
  auto shown = std::make_shared<ShownSheet>();
  dovra::platform::cocoa::Sheet sheet;
  sheet.present = [webView, presentSheet, shown](std::function<void()> ended) {
    NSWindow* parent = webView.window;
    if (parent == nil) return false;
    shown->parent = parent;
    shown->sheet = presentSheet(parent, ^{
      ended();
    });
    return true;
  };
  sheet.dismiss = [dismissSheet] { dismissSheet(); };
  sheet.takeDown = [shown] {
    if (shown->parent != nil && shown->sheet != nil)
      [shown->parent endSheet:shown->sheet returnCode:NSModalResponseCancel];
  };
  sheets_->add(std::move(sheet));
}

// ---- The dialogs ----

- (void)alertWithMessage:(NSString*)message
                 inFrame:(WKFrameInfo*)frame
               ofWebView:(WKWebView*)webView
              completion:(void (^)(void))completion {
  void (^answer)(void) = once(completion);
  NSAlert* alert = pageAlert(message, frame, webView);
  [alert addButtonWithTitle:@"OK"];
  [self addSheetFor:webView
            present:^NSWindow*(NSWindow* parent, void (^ended)(void)) {
              [alert beginSheetModalForWindow:parent
                            completionHandler:^(NSModalResponse returnCode) {
                              (void)returnCode;
                              answer();
                              ended();
                            }];
              return [alert window];
            }
            dismiss:answer];
}

- (void)confirmWithMessage:(NSString*)message
                   inFrame:(WKFrameInfo*)frame
                 ofWebView:(WKWebView*)webView
                completion:(void (^)(BOOL confirmed))completion {
  void (^answer)(BOOL) = once(completion);
  NSAlert* alert = pageAlert(message, frame, webView);
  [alert addButtonWithTitle:@"OK"];
  [alert addButtonWithTitle:@"Cancel"];  // AppKit gives it Escape and Command-.
  [self addSheetFor:webView
      present:^NSWindow*(NSWindow* parent, void (^ended)(void)) {
        [alert beginSheetModalForWindow:parent
                      completionHandler:^(NSModalResponse returnCode) {
                        answer(returnCode == NSAlertFirstButtonReturn);
                        ended();
                      }];
        return [alert window];
      }
      dismiss:^{
        answer(NO);
      }];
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
  [self addSheetFor:webView
      present:^NSWindow*(NSWindow* parent, void (^ended)(void)) {
        [alert layout];  // puts the field in the sheet, so that it can take the typing
        [[alert window] setInitialFirstResponder:field];
        [alert beginSheetModalForWindow:parent
                      completionHandler:^(NSModalResponse returnCode) {
                        answer(returnCode == NSAlertFirstButtonReturn ? [field.stringValue copy]
                                                                      : nil);
                        ended();
                      }];
        return [alert window];
      }
      dismiss:^{
        answer(nil);
      }];
}

- (void)chooseFilesWithParameters:(WKOpenPanelParameters*)parameters
                        ofWebView:(WKWebView*)webView
                       completion:(void (^)(NSArray<NSURL*>* files))completion {
  void (^answer)(NSArray<NSURL*>*) = once(completion);
  BOOL multiple = parameters.allowsMultipleSelection;
  BOOL directories = parameters.allowsDirectories;
  [self addSheetFor:webView
      present:^NSWindow*(NSWindow* parent, void (^ended)(void)) {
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
      }
      dismiss:^{
        answer(nil);
      }];
}

@end
