#import "platform/cocoa/cocoa_web_handlers.h"

#include <cstdint>
#include <memory>
#include <string>
#include <utility>

#include "platform/cocoa/cocoa_load_errors.h"
#include "platform/cocoa/cocoa_main_thread.h"
#import "platform/cocoa/cocoa_page_dialogs.h"
#include "platform/cocoa/cocoa_rules.h"
#include "platform/cocoa/cocoa_strings.h"

using dovra::platform::NavigationDecision;
using dovra::platform::NavigationKind;
using dovra::platform::SchemeRequest;
using dovra::platform::SchemeResponse;
using dovra::platform::ScriptMessage;
using dovra::platform::WindowCallbacks;
using dovra::platform::cocoa::MainThreadObject;
using dovra::platform::cocoa::runOnMainQueue;
using dovra::platform::cocoa::toNSString;
using dovra::platform::cocoa::toStdString;

namespace {

using ReplyBlock = void (^)(id reply, NSString* errorMessage);

// The message as the bridge sees it. The handlers exist only in the bridge's own content
// world, whose script runs in the top document alone and names that document in the body;
// a message WebKit says came from a frame is refused whatever it carries.
ScriptMessage scriptMessageFrom(WKScriptMessage* message) {
  ScriptMessage out;
  id body = message.body;
  if ([body isKindOfClass:[NSString class]]) {
    out.body = toStdString(static_cast<NSString*>(body));
  } else if (body != nil) {
    NSString* text = [NSString stringWithFormat:@"%@", body];
    out.body = toStdString(text);
  }
  out.fromMainFrame = message.frameInfo.isMainFrame;
  return out;
}

SchemeRequest schemeRequestFrom(NSURLRequest* request) {
  SchemeRequest out;
  out.method = toStdString(request.HTTPMethod);
  out.url = toStdString(request.URL.absoluteString);
  NSDictionary* headers = request.allHTTPHeaderFields;
  for (NSString* name in headers) {
    NSString* value = [headers objectForKey:name];
    out.headers.emplace_back(toStdString(name), toStdString(value));
  }
  return out;
}

}  // namespace

@implementation DovraNavigationDelegate

@synthesize downloads = downloads_;
@synthesize windowUrl = windowUrl_;

- (instancetype)initWithCallbacks:(const WindowCallbacks*)callbacks {
  if ((self = [super init])) {
    callbacks_ = callbacks;
    dialogs_ = [[DovraPageDialogs alloc] init];
  }
  return self;
}

- (void)detach {
  callbacks_ = nullptr;
  [dialogs_ close];
}

- (void)webView:(WKWebView*)webView
    decidePolicyForNavigationAction:(WKNavigationAction*)action
                    decisionHandler:(void (^)(WKNavigationActionPolicy))decisionHandler {
  (void)webView;
  WKFrameInfo* target = action.targetFrame;
  // No target frame: the navigation asks for a new window, which is decided once, when WebKit
  // asks for that window's web view below.
  if (target == nil) {
    decisionHandler(WKNavigationActionPolicyAllow);
    return;
  }
  if (callbacks_ == nullptr) {  // the window is closing
    decisionHandler(WKNavigationActionPolicyCancel);
    return;
  }
  if (!callbacks_->decideNavigation) {
    decisionHandler(WKNavigationActionPolicyAllow);
    return;
  }
  NavigationKind kind = target.isMainFrame ? NavigationKind::TopLevel : NavigationKind::Frame;
  // WebKit's public API does not say whether the user started it.
  NavigationDecision decision = callbacks_->decideNavigation(
      {toStdString(action.request.URL.absoluteString), kind, /*userGesture=*/false});
  WKNavigationActionPolicy policy = decision == NavigationDecision::Allow
                                        ? WKNavigationActionPolicyAllow
                                        : WKNavigationActionPolicyCancel;
  // A link with the `download` attribute is saved, not shown.
  if (@available(macOS 11.3, *)) {
    if (policy == WKNavigationActionPolicyAllow && action.shouldPerformDownload &&
        self.downloads != nil)
      policy = WKNavigationActionPolicyDownload;
  }
  decisionHandler(policy);
}

// window.open() and links to a new window: the navigation chain sees the request, and the
// shell opens no second window whatever it answers.
- (WKWebView*)webView:(WKWebView*)webView
    createWebViewWithConfiguration:(WKWebViewConfiguration*)configuration
               forNavigationAction:(WKNavigationAction*)action
                    windowFeatures:(WKWindowFeatures*)windowFeatures {
  (void)webView;
  (void)configuration;
  (void)windowFeatures;
  if (callbacks_ != nullptr && callbacks_->decideNavigation) {
    callbacks_->decideNavigation({toStdString(action.request.URL.absoluteString),
                                  NavigationKind::NewWindow, /*userGesture=*/false});
  }
  return nil;
}

// ---- The page's dialogs ----
// As WebKitGTK does by default; once the window is closing they are answered as dismissed.

- (void)webView:(WKWebView*)webView
    runJavaScriptAlertPanelWithMessage:(NSString*)message
                      initiatedByFrame:(WKFrameInfo*)frame
                     completionHandler:(void (^)(void))completionHandler {
  [dialogs_ alertWithMessage:message inFrame:frame ofWebView:webView completion:completionHandler];
}

- (void)webView:(WKWebView*)webView
    runJavaScriptConfirmPanelWithMessage:(NSString*)message
                        initiatedByFrame:(WKFrameInfo*)frame
                       completionHandler:(void (^)(BOOL result))completionHandler {
  [dialogs_ confirmWithMessage:message
                       inFrame:frame
                     ofWebView:webView
                    completion:completionHandler];
}

- (void)webView:(WKWebView*)webView
    runJavaScriptTextInputPanelWithPrompt:(NSString*)prompt
                              defaultText:(NSString*)defaultText
                         initiatedByFrame:(WKFrameInfo*)frame
                        completionHandler:(void (^)(NSString* result))completionHandler {
  [dialogs_ promptWithMessage:prompt
                  defaultText:defaultText
                      inFrame:frame
                    ofWebView:webView
                   completion:completionHandler];
}

- (void)webView:(WKWebView*)webView
    runOpenPanelWithParameters:(WKOpenPanelParameters*)parameters
              initiatedByFrame:(WKFrameInfo*)frame
             completionHandler:(void (^)(NSArray<NSURL*>* URLs))completionHandler {
  (void)frame;
  [dialogs_ chooseFilesWithParameters:parameters ofWebView:webView completion:completionHandler];
}

// ---- Failed loads ----

- (void)expectFailurePage {
  failurePagePending_ = YES;
}

- (void)reportFailure:(NSError*)error {
  failurePagePending_ = NO;  // whatever was loading has ended, the failed-load page included
  if (callbacks_ == nullptr || !callbacks_->onMainFrameLoadFailed) return;
  NSDictionary* info = error.userInfo;
  id failed = [info objectForKey:NSURLErrorFailingURLErrorKey];
  id failedText = [info objectForKey:NSURLErrorFailingURLStringErrorKey];
  std::string url;
  if ([failed isKindOfClass:[NSURL class]])
    url = toStdString(static_cast<NSURL*>(failed).absoluteString);
  else if ([failedText isKindOfClass:[NSString class]])
    url = toStdString(static_cast<NSString*>(failedText));
  callbacks_->onMainFrameLoadFailed(
      {url, dovra::platform::cocoa::loadErrorKindFor(toStdString(error.domain), error.code)});
}

// Both only ever concern the main frame.
- (void)webView:(WKWebView*)webView
    didFailProvisionalNavigation:(WKNavigation*)navigation
                       withError:(NSError*)error {
  (void)webView;
  (void)navigation;
  [self reportFailure:error];
}

- (void)webView:(WKWebView*)webView
    didFailNavigation:(WKNavigation*)navigation
            withError:(NSError*)error {
  (void)webView;
  (void)navigation;
  [self reportFailure:error];
}

- (void)webView:(WKWebView*)webView didCommitNavigation:(WKNavigation*)navigation {
  (void)navigation;
  if (failurePagePending_) {
    failurePagePending_ = NO;
    return;
  }
  if (callbacks_ != nullptr && callbacks_->onPageCommitted)
    callbacks_->onPageCommitted(toStdString(webView.URL.absoluteString));
}

// The content process crashed or was stopped by the system: the core decides whether the
// page loads again (Window::reload).
- (void)webViewWebContentProcessDidTerminate:(WKWebView*)webView {
  (void)webView;
  if (callbacks_ != nullptr && callbacks_->onWebContentTerminated) {
    callbacks_->onWebContentTerminated();
  }
}

@end

@implementation DovraScriptMessageHandler

- (instancetype)initWithCallbacks:(const WindowCallbacks*)callbacks {
  if ((self = [super init])) callbacks_ = callbacks;
  return self;
}

- (void)detach {
  callbacks_ = nullptr;
}

- (void)userContentController:(WKUserContentController*)controller
      didReceiveScriptMessage:(WKScriptMessage*)message {
  (void)controller;
  if (callbacks_ == nullptr || !callbacks_->onScriptMessage) return;
  callbacks_->onScriptMessage(scriptMessageFrom(message));
}

@end

@implementation DovraScriptReplyHandler

- (instancetype)initWithCallbacks:(const WindowCallbacks*)callbacks {
  if ((self = [super init])) callbacks_ = callbacks;
  return self;
}

- (void)detach {
  callbacks_ = nullptr;
}

// The answer may come from any thread and goes back on the main thread, at once when it is
// given there. The bridge answers every message, a dropped one with the empty "no answer"
// text, so the reply block is always called.
- (void)userContentController:(WKUserContentController*)controller
      didReceiveScriptMessage:(WKScriptMessage*)message
                 replyHandler:(void (^)(id reply, NSString* errorMessage))replyHandler {
  (void)controller;
  if (callbacks_ == nullptr || !callbacks_->onScriptMessage) return;
  ScriptMessage out = scriptMessageFrom(message);
  auto reply = std::make_shared<MainThreadObject>([replyHandler copy]);
  out.reply = [reply](std::string answer) {
    runOnMainQueue([reply, answer = std::move(answer)] {
      auto block = (ReplyBlock)reply->get();
      block(toNSString(answer), nil);
    });
  };
  callbacks_->onScriptMessage(std::move(out));
}

@end

@interface DovraSchemeHandler ()
- (void)finishTask:(id<WKURLSchemeTask>)task with:(const SchemeResponse&)response;
@end

@implementation DovraSchemeHandler

- (instancetype)initWithCallbacks:(const WindowCallbacks*)callbacks {
  if ((self = [super init])) {
    callbacks_ = callbacks;
    activeTasks_ = [[NSMutableSet alloc] init];
  }
  return self;
}

- (void)detach {
  callbacks_ = nullptr;
}

- (void)webView:(WKWebView*)webView startURLSchemeTask:(id<WKURLSchemeTask>)task {
  (void)webView;
  if (callbacks_ == nullptr || !callbacks_->onSchemeRequest) {
    [task didFailWithError:[NSError errorWithDomain:NSURLErrorDomain
                                               code:NSURLErrorCancelled
                                           userInfo:nil]];
    return;
  }
  [activeTasks_ addObject:task];
  SchemeRequest request = schemeRequestFrom(task.request);
  auto handler = std::make_shared<MainThreadObject>(self);
  auto pending = std::make_shared<MainThreadObject>(task);
  request.respond = [handler, pending](SchemeResponse response) {
    runOnMainQueue([handler, pending, response = std::move(response)] {
      [(DovraSchemeHandler*)handler->get() finishTask:pending->get() with:response];
    });
  };
  callbacks_->onSchemeRequest(std::move(request));
}

- (void)webView:(WKWebView*)webView stopURLSchemeTask:(id<WKURLSchemeTask>)task {
  (void)webView;
  [activeTasks_ removeObject:task];
}

- (void)finishTask:(id<WKURLSchemeTask>)task with:(const SchemeResponse&)response {
  if (![activeTasks_ containsObject:task]) return;  // stopped, or already answered
  [activeTasks_ removeObject:task];

  NSMutableDictionary* fields = [NSMutableDictionary dictionary];
  for (const auto& [name, value] : dovra::platform::cocoa::responseHeaderFields(response)) {
    [fields setObject:toNSString(value) forKey:toNSString(name)];
  }
  NSHTTPURLResponse* head = [[NSHTTPURLResponse alloc] initWithURL:task.request.URL
                                                        statusCode:response.status
                                                       HTTPVersion:@"HTTP/1.1"
                                                      headerFields:fields];
  [task didReceiveResponse:head];
  [task didReceiveData:[NSData dataWithBytes:response.body.data() length:response.body.size()]];
  [task didFinish];
}

@end
