// Compile check only (GNUstep on Linux has no WebKit): declarations of the WebKit classes,
// protocols and members that the macOS backend uses, written from Apple's public WebKit
// documentation (macOS 11). Nothing else of WebKit is declared, so using anything new in the
// backend means adding it here first.
#pragma once

#import <AppKit/AppKit.h>
#import <Foundation/Foundation.h>
#include <os/availability.h>

// The forward declarations break a cycle: WKWebView names its delegate protocols, and their
// methods take a WKWebView. WKNavigation and WKWindowFeatures get no interface further down, so
// the backend can pass pointers to them around but cannot send them messages of their own.
@class WKWebView;
@class WKNavigation;
@class WKWindowFeatures;
@class WKUserContentController;
@protocol WKScriptMessageHandler;
// A handler of this kind settles a promise in the page: a nil errorMessage fulfils it with
// `reply`, and a non-nil one rejects it. The reply handler takes one answer, so each path through
// an implementation has to end in a single call.
@protocol WKScriptMessageHandlerWithReply;
// A handler answers each task in order: didReceiveResponse, then didReceiveData as often as
// needed, then didFinish or didFailWithError. After stopURLSchemeTask the task must not be called
// again, because WebKit raises an exception; an answer that arrives late has to be dropped.
@protocol WKURLSchemeHandler;
@protocol WKNavigationDelegate;
@protocol WKUIDelegate;

typedef NS_ENUM(NSInteger, WKUserScriptInjectionTime) {
  // Runs once the document element exists but before the page's own scripts, so what is injected
  // here is in place when they start.
  WKUserScriptInjectionTimeAtDocumentStart,
  WKUserScriptInjectionTimeAtDocumentEnd,
};

// Cancel is 0 and Allow is 1. The Download value carries a newer availability than the other two,
// so code that may run on an older system has to check for macOS 11.3 before it answers with it.
typedef NS_ENUM(NSInteger, WKNavigationActionPolicy) {
  WKNavigationActionPolicyCancel,
  WKNavigationActionPolicyAllow,
  WKNavigationActionPolicyDownload API_AVAILABLE(macos(11.3)),
};

// A type apart from WKNavigationActionPolicy, though the values line up: this one answers the
// question asked once a response has arrived, the other the question asked before the request goes
// out.
typedef NS_ENUM(NSInteger, WKNavigationResponsePolicy) {
  WKNavigationResponsePolicyCancel,
  WKNavigationResponsePolicyAllow,
  WKNavigationResponsePolicyDownload API_AVAILABLE(macos(11.3)),
};

// Each world has JavaScript globals of its own over the same DOM, so page scripts cannot see
// variables set in a named world. The same name gives the same world, so a user script, a message
// handler and evaluateJavaScript must use one name to reach each other.
@interface WKContentWorld : NSObject
+ (WKContentWorld*)pageWorld;
+ (WKContentWorld*)worldWithName:(NSString*)name;
@end

@interface WKUserScript : NSObject <NSCopying>
- (instancetype)initWithSource:(NSString*)source
                 injectionTime:(WKUserScriptInjectionTime)injectionTime
              forMainFrameOnly:(BOOL)forMainFrameOnly;
- (instancetype)initWithSource:(NSString*)source
                 injectionTime:(WKUserScriptInjectionTime)injectionTime
              forMainFrameOnly:(BOOL)forMainFrameOnly
                inContentWorld:(WKContentWorld*)contentWorld;
@end

API_AVAILABLE(macos(10.11))
@interface WKSecurityOrigin : NSObject
- (instancetype)init NS_UNAVAILABLE;
@property(nonatomic, readonly, copy) NSString* protocol;
@property(nonatomic, readonly, copy) NSString* host;
// Zero stands for the protocol's default port: an https origin on 443 reports 0, not 443. Code
// that compares or prints origins must treat the two as equal.
@property(nonatomic, readonly) NSInteger port;
@end

@interface WKFrameInfo : NSObject <NSCopying>
@property(nonatomic, readonly, getter=isMainFrame) BOOL mainFrame;
@property(nonatomic, readonly, copy) NSURLRequest* request;
@property(nonatomic, readonly) WKSecurityOrigin* securityOrigin API_AVAILABLE(macos(10.11));
@end

// The parameters of a file upload control (<input type=file>).
API_AVAILABLE(macos(10.12))
@interface WKOpenPanelParameters : NSObject
@property(nonatomic, readonly) BOOL allowsMultipleSelection;
// Newer than the class around it (10.13.4 against 10.12), so it has an availability of its own.
@property(nonatomic, readonly) BOOL allowsDirectories API_AVAILABLE(macos(10.13.4));
@end

@interface WKScriptMessage : NSObject
@property(nonatomic, readonly, copy) id body;
// Frames inside the page can post messages too. Its isMainFrame and securityOrigin tell the top
// page from an embedded one.
@property(nonatomic, readonly, strong) WKFrameInfo* frameInfo;
@end

@interface WKUserContentController : NSObject <NSSecureCoding>
- (void)addUserScript:(WKUserScript*)userScript;
- (void)addScriptMessageHandler:(id<WKScriptMessageHandler>)scriptMessageHandler
                           name:(NSString*)name;
- (void)addScriptMessageHandler:(id<WKScriptMessageHandler>)scriptMessageHandler
                   contentWorld:(WKContentWorld*)world
                           name:(NSString*)name;
- (void)addScriptMessageHandlerWithReply:
            (id<WKScriptMessageHandlerWithReply>)scriptMessageHandlerWithReply
                            contentWorld:(WKContentWorld*)contentWorld
                                    name:(NSString*)name;
@end

@protocol WKScriptMessageHandler <NSObject>
@required
- (void)userContentController:(WKUserContentController*)userContentController
      didReceiveScriptMessage:(WKScriptMessage*)message;
@end

@protocol WKScriptMessageHandlerWithReply <NSObject>
@required
- (void)userContentController:(WKUserContentController*)userContentController
      didReceiveScriptMessage:(WKScriptMessage*)message
                 replyHandler:(void (^)(id reply, NSString* errorMessage))replyHandler;
@end

@protocol WKURLSchemeTask <NSObject>
@property(nonatomic, readonly, copy) NSURLRequest* request;
- (void)didReceiveResponse:(NSURLResponse*)response;
- (void)didReceiveData:(NSData*)data;
- (void)didFinish;
- (void)didFailWithError:(NSError*)error;
@end

@protocol WKURLSchemeHandler <NSObject>
- (void)webView:(WKWebView*)webView startURLSchemeTask:(id<WKURLSchemeTask>)urlSchemeTask;
- (void)webView:(WKWebView*)webView stopURLSchemeTask:(id<WKURLSchemeTask>)urlSchemeTask;
@end

@interface WKWebsiteDataStore : NSObject <NSSecureCoding>
+ (WKWebsiteDataStore*)defaultDataStore;
+ (WKWebsiteDataStore*)nonPersistentDataStore;
@end

@interface WKWebViewConfiguration : NSObject <NSSecureCoding, NSCopying>
@property(nonatomic, strong) WKUserContentController* userContentController;
// Set this and the scheme handlers before creating the web view: WKWebView copies its
// configuration, so later changes to this object do not reach it.
@property(nonatomic, strong) WKWebsiteDataStore* websiteDataStore;
- (void)setURLSchemeHandler:(id<WKURLSchemeHandler>)urlSchemeHandler
               forURLScheme:(NSString*)urlScheme;
@end

@interface WKNavigationAction : NSObject
@property(nonatomic, readonly, copy) WKFrameInfo* targetFrame;
// Read it together with targetFrame, which is nil when the navigation asks for a new window.
// Asking nil for isMainFrame gives NO, as a subframe does, so test targetFrame itself to tell the
// two apart.
@property(nonatomic, readonly, copy) NSURLRequest* request;
// YES for a link with the download attribute, for example. Answering such an action with the
// Download policy leads to navigationAction:didBecomeDownload:, which hands over the WKDownload.
@property(nonatomic, readonly) BOOL shouldPerformDownload API_AVAILABLE(macos(11.3));
@end

@interface WKNavigationResponse : NSObject
@property(nonatomic, readonly, getter=isForMainFrame) BOOL forMainFrame;
// Header fields exist only on an NSHTTPURLResponse, so check the class before reading
// Content-Disposition.
@property(nonatomic, readonly, copy) NSURLResponse* response;
// Speaks of the type alone: a text/html response marked as an attachment still gives YES, so the
// header has to be looked at separately.
@property(nonatomic, readonly) BOOL canShowMIMEType;
@end

// Downloads, macOS 11.3 and later.
@protocol WKDownloadDelegate;

// Arrives through one of the two didBecomeDownload methods. Set its delegate there, before WebKit
// asks for the destination.
API_AVAILABLE(macos(11.3))
@interface WKDownload : NSObject
@property(nonatomic, readonly) NSURLRequest* originalRequest;
// Weak, so it turns nil when the view goes away while the download is still running.
@property(nonatomic, readonly, weak) WKWebView* webView;
// Weak, so something else must keep the delegate alive until the download ends.
@property(nonatomic, weak) id<WKDownloadDelegate> delegate;
- (void)cancel:(void (^)(NSData* resumeData))completionHandler;
@end

API_AVAILABLE(macos(11.3))
@protocol WKDownloadDelegate <NSObject>
@required
- (void)download:(WKDownload*)download
    decideDestinationUsingResponse:(NSURLResponse*)response
                 suggestedFilename:(NSString*)suggestedFilename
                 completionHandler:(void (^)(NSURL* destination))completionHandler;
// These two report an outcome, while the required method above holds the download up until its
// completion handler is called; a nil destination there cancels it. The resumeData can be nil when
// the download cannot be resumed.
@optional
- (void)downloadDidFinish:(WKDownload*)download;
- (void)download:(WKDownload*)download
    didFailWithError:(NSError*)error
          resumeData:(NSData*)resumeData;
@end

@protocol WKNavigationDelegate <NSObject>
@optional
- (void)webView:(WKWebView*)webView
    decidePolicyForNavigationAction:(WKNavigationAction*)navigationAction
                    decisionHandler:(void (^)(WKNavigationActionPolicy))decisionHandler;
- (void)webViewWebContentProcessDidTerminate:(WKWebView*)webView;
- (void)webView:(WKWebView*)webView didCommitNavigation:(WKNavigation*)navigation;
- (void)webView:(WKWebView*)webView
    didFailProvisionalNavigation:(WKNavigation*)navigation
                       withError:(NSError*)error;
- (void)webView:(WKWebView*)webView
    didFailNavigation:(WKNavigation*)navigation
            withError:(NSError*)error;
- (void)webView:(WKWebView*)webView
    decidePolicyForNavigationResponse:(WKNavigationResponse*)navigationResponse
                      decisionHandler:(void (^)(WKNavigationResponsePolicy))decisionHandler;
- (void)webView:(WKWebView*)webView
     navigationAction:(WKNavigationAction*)navigationAction
    didBecomeDownload:(WKDownload*)download API_AVAILABLE(macos(11.3));
- (void)webView:(WKWebView*)webView
    navigationResponse:(WKNavigationResponse*)navigationResponse
     didBecomeDownload:(WKDownload*)download API_AVAILABLE(macos(11.3));
@end

@protocol WKUIDelegate <NSObject>
@optional
- (WKWebView*)webView:(WKWebView*)webView
    createWebViewWithConfiguration:(WKWebViewConfiguration*)configuration
               forNavigationAction:(WKNavigationAction*)navigationAction
                    windowFeatures:(WKWindowFeatures*)windowFeatures;
- (void)webView:(WKWebView*)webView
    runJavaScriptAlertPanelWithMessage:(NSString*)message
                      initiatedByFrame:(WKFrameInfo*)frame
                     completionHandler:(void (^)(void))completionHandler;
- (void)webView:(WKWebView*)webView
    runJavaScriptConfirmPanelWithMessage:(NSString*)message
                        initiatedByFrame:(WKFrameInfo*)frame
                       completionHandler:(void (^)(BOOL result))completionHandler;
- (void)webView:(WKWebView*)webView
    runJavaScriptTextInputPanelWithPrompt:(NSString*)prompt
                              defaultText:(NSString*)defaultText
                         initiatedByFrame:(WKFrameInfo*)frame
                        completionHandler:(void (^)(NSString* result))completionHandler;
- (void)webView:(WKWebView*)webView
    runOpenPanelWithParameters:(WKOpenPanelParameters*)parameters
              initiatedByFrame:(WKFrameInfo*)frame
             completionHandler:(void (^)(NSArray<NSURL*>* URLs))completionHandler
    API_AVAILABLE(macos(10.12));
@end

@interface WKWebView : NSView
- (instancetype)initWithFrame:(NSRect)frame configuration:(WKWebViewConfiguration*)configuration;
// Neither delegate is retained by the view, so the owner has to hold both for as long as the view
// uses them.
@property(nonatomic, weak) id<WKNavigationDelegate> navigationDelegate;
// Panel methods that take a completion handler must call it on every path, even when the window is
// closing: WebKit raises an exception if the handler is released uncalled.
@property(nonatomic, weak) id<WKUIDelegate> UIDelegate;
// Nil until something has been loaded. UTF8String sent to nil gives a null pointer, which
// std::string cannot be built from, so check first.
@property(nonatomic, readonly, copy) NSURL* URL;
// Nil brings back WebKit's own user agent.
@property(nonatomic, copy) NSString* customUserAgent;
@property(nonatomic) BOOL allowsLinkPreview;
- (WKNavigation*)loadRequest:(NSURLRequest*)request;
- (WKNavigation*)reload;
- (void)stopLoading;
- (WKNavigation*)loadHTMLString:(NSString*)string baseURL:(NSURL*)baseURL;
- (WKNavigation*)loadSimulatedRequest:(NSURLRequest*)request
                   responseHTMLString:(NSString*)string API_AVAILABLE(macos(12.0));
- (void)evaluateJavaScript:(NSString*)javaScriptString
         completionHandler:(void (^)(id result, NSError* error))completionHandler;
- (void)evaluateJavaScript:(NSString*)javaScript
                   inFrame:(WKFrameInfo*)frame
            inContentWorld:(WKContentWorld*)contentWorld
         completionHandler:(void (^)(id result, NSError* error))completionHandler;
@end
