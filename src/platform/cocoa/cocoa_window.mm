#include "platform/cocoa/cocoa_window.h"

#import <WebKit/WebKit.h>

#include <cfloat>
#include <utility>

#include "platform/bridge_world_script.h"
#include "platform/cocoa/cocoa_main_thread.h"
#include "platform/cocoa/cocoa_screens.h"
#include "platform/cocoa/cocoa_strings.h"
#include "platform/cocoa/cocoa_web_handlers.h"
#include "platform/cocoa/cocoa_web_view.h"
#include "platform/user_script_join.h"

using dovra::platform::cocoa::CocoaWindow;

// Window events for the C++ window, until it detaches.
@interface DovraWindowDelegate : NSObject <NSWindowDelegate> {
  CocoaWindow* owner_;
}
- (instancetype)initWithOwner:(CocoaWindow*)owner;
- (void)detach;
@end

@implementation DovraWindowDelegate

- (instancetype)initWithOwner:(CocoaWindow*)owner {
  if ((self = [super init])) owner_ = owner;
  return self;
}

- (void)detach {
  owner_ = nullptr;
}

// The close button, the Close Window item and Command-W: the core hears of it, and the
// window closes.
- (BOOL)windowShouldClose:(NSWindow*)sender {
  (void)sender;
  if (owner_ != nullptr) owner_->closeRequested();
  return YES;
}

- (void)windowWillClose:(NSNotification*)notification {
  (void)notification;
  if (owner_ != nullptr) owner_->willClose();  // may end the owner: nothing after this
}

- (void)windowDidBecomeKey:(NSNotification*)notification {
  (void)notification;
  if (owner_ != nullptr) owner_->focusChanged(true);
}

- (void)windowDidResignKey:(NSNotification*)notification {
  (void)notification;
  if (owner_ != nullptr) owner_->focusChanged(false);
}

@end

namespace dovra::platform::cocoa {
namespace {

NSWindowStyleMask styleMaskFor(const WindowSettings& settings) {
  if (!settings.decorations) return NSWindowStyleMaskBorderless;
  NSWindowStyleMask mask = NSWindowStyleMaskTitled;
  if (settings.closable) mask |= NSWindowStyleMaskClosable;
  if (settings.minimizable) mask |= NSWindowStyleMaskMiniaturizable;
  if (settings.resizable) mask |= NSWindowStyleMaskResizable;
  if (settings.titleBarStyle == TitleBarStyle::Overlay)
    mask |= NSWindowStyleMaskFullSizeContentView;
  return mask;
}

// Brings the application forward, also over the active one (the return from the sign-in
// in the browser). macOS 14's cooperative activation ignores activateIgnoringOtherApps:;
// there the system decides on the request, and grants it to an application the user has
// just come back to.
void activateApplication() {
  if (@available(macOS 14.0, *)) {
    [NSApp activate];
  } else {
    [NSApp activateIgnoringOtherApps:YES];
  }
}

WKContentWorld* bridgeWorld() { return [WKContentWorld worldWithName:@(kBridgeWorldName)]; }

WKContentWorld* worldFor(ScriptWorld world) {
  return world == ScriptWorld::Bridge ? bridgeWorld() : [WKContentWorld pageWorld];
}

WKUserContentController* contentControllerFor(const std::vector<UserScript>& scripts) {
  WKUserContentController* content = [[WKUserContentController alloc] init];
  for (const auto& script : joinUserScripts(scripts)) {
    WKUserScript* userScript =
        [[WKUserScript alloc] initWithSource:toNSString(script.source)
                               injectionTime:WKUserScriptInjectionTimeAtDocumentStart
                            forMainFrameOnly:script.mainFrameOnly ? YES : NO
                              inContentWorld:worldFor(script.world)];
    [content addUserScript:userScript];
  }
  return content;
}

}  // namespace

CocoaWindow::CocoaWindow(std::string label, WindowCallbacks callbacks)
    : WindowBase(std::move(label), std::move(callbacks)) {}

Result<std::unique_ptr<CocoaWindow>> CocoaWindow::create(const WindowSettings& settings,
                                                         const std::string& url,
                                                         std::vector<UserScript> scripts,
                                                         WindowCallbacks callbacks) {
  NSURL* address = [NSURL URLWithString:toNSString(url)];
  if (address == nil) return fail("the window URL is not a valid URL: " + url);

  std::unique_ptr<CocoaWindow> window(new CocoaWindow(settings.label, std::move(callbacks)));
  window->build(settings, std::move(scripts));
  window->navigationDelegate_.windowUrl = address;
  [window->webView_ loadRequest:[NSURLRequest requestWithURL:address]];
  window->startResponsivenessProbe();

  NSWindow* native = window->window_;
  if (settings.visible) {
    if (settings.focus && settings.focusable) {
      [native makeKeyAndOrderFront:nil];
      activateApplication();
    } else {
      [native orderFront:nil];
    }
  }
  if (settings.maximized) [native zoom:nil];
  if (settings.fullscreen) [native toggleFullScreen:nil];
  return window;
}

void CocoaWindow::build(const WindowSettings& settings, std::vector<UserScript> scripts) {
  NSRect contentRect = NSMakeRect(0, 0, settings.width, settings.height);
  window_ = [[NSWindow alloc] initWithContentRect:contentRect
                                        styleMask:styleMaskFor(settings)
                                          backing:NSBackingStoreBuffered
                                            defer:NO];
  // The C++ side owns the window; closing it must not free it behind our back.
  window_.releasedWhenClosed = NO;
  window_.title = toNSString(settings.title);
  if (settings.hiddenTitle) window_.titleVisibility = NSWindowTitleHidden;
  if (settings.titleBarStyle != TitleBarStyle::Visible) window_.titlebarAppearsTransparent = YES;
  if (settings.minWidth || settings.minHeight) {
    window_.contentMinSize =
        NSMakeSize(settings.minWidth.value_or(0), settings.minHeight.value_or(0));
  }
  if (settings.maxWidth || settings.maxHeight) {
    window_.contentMaxSize =
        NSMakeSize(settings.maxWidth.value_or(FLT_MAX), settings.maxHeight.value_or(FLT_MAX));
  }
  if (!settings.maximizable) [[window_ standardWindowButton:NSWindowZoomButton] setEnabled:NO];
  if (settings.alwaysOnTop) window_.level = NSFloatingWindowLevel;
  if (settings.visibleOnAllWorkspaces) {
    window_.collectionBehavior |= NSWindowCollectionBehaviorCanJoinAllSpaces;
  }
  if (settings.contentProtected) window_.sharingType = NSWindowSharingNone;
  window_.hasShadow = settings.shadow ? YES : NO;
  // The application defines its own menus; AppKit's window tabs would add theirs.
  window_.tabbingMode = NSWindowTabbingModeDisallowed;
  if (settings.tabbingIdentifier)
    window_.tabbingIdentifier = toNSString(*settings.tabbingIdentifier);
  if (settings.theme == "dark") {
    window_.appearance = [NSAppearance appearanceNamed:NSAppearanceNameDarkAqua];
  } else if (settings.theme == "light") {
    window_.appearance = [NSAppearance appearanceNamed:NSAppearanceNameAqua];
  }
  // Without a position AppKit would put the window at the bottom left of the screen; the
  // middle of the screen is where the system itself puts new windows of this size.
  if (settings.x && settings.y) {
    [window_ setFrameTopLeftPoint:NSMakePoint(*settings.x, primaryScreenHeight() - *settings.y)];
  } else {
    [window_ center];
  }

  WKWebViewConfiguration* configuration = [[WKWebViewConfiguration alloc] init];
  // The default store keeps the hosted site's cookies and storage between launches.
  configuration.websiteDataStore = settings.incognito ? [WKWebsiteDataStore nonPersistentDataStore]
                                                      : [WKWebsiteDataStore defaultDataStore];
  WKUserContentController* content = contentControllerFor(scripts);
  messageHandler_ = [[DovraScriptMessageHandler alloc] initWithCallbacks:&callbacks_];
  // Only in the bridge's own world: neither the page's scripts nor any frame can post.
  [content addScriptMessageHandler:messageHandler_
                      contentWorld:bridgeWorld()
                              name:@(kScriptMessageHandlerName)];
  replyHandler_ = [[DovraScriptReplyHandler alloc] initWithCallbacks:&callbacks_];
  [content addScriptMessageHandlerWithReply:replyHandler_
                               contentWorld:bridgeWorld()
                                       name:@(kScriptReplyHandlerName)];
  configuration.userContentController = content;
  schemeHandler_ = [[DovraSchemeHandler alloc] initWithCallbacks:&callbacks_];
  [configuration setURLSchemeHandler:schemeHandler_ forURLScheme:@(kCommandSchemeName)];

  std::function<void(const DragEvent&)> onDrag;
  if (settings.dragDropEnabled) {
    onDrag = [this](const DragEvent& event) {
      if (callbacks_.onDrag) callbacks_.onDrag(event);
    };
  }
  webView_ = [[DovraWebView alloc] initWithFrame:contentRect
                                   configuration:configuration
                                          onDrag:std::move(onDrag)
                               acceptsFirstMouse:settings.acceptFirstMouse ? YES : NO];
  if (settings.userAgent) webView_.customUserAgent = toNSString(*settings.userAgent);
  webView_.allowsLinkPreview = settings.allowLinkPreview ? YES : NO;
  navigationDelegate_ = [[DovraNavigationDelegate alloc] initWithCallbacks:&callbacks_];
  webView_.navigationDelegate = navigationDelegate_;
  webView_.UIDelegate = navigationDelegate_;
  window_.contentView = webView_;

  windowDelegate_ = [[DovraWindowDelegate alloc] initWithOwner:this];
  window_.delegate = windowDelegate_;
}

CocoaWindow::~CocoaWindow() {
  destroy();
  // AppKit may still be inside this window's own close when its owner goes away: keep the
  // objects until the current turn of the event loop is over.
  NSMutableArray* keep = [NSMutableArray array];
  auto keepAlive = [keep](id object) {
    if (object != nil) [keep addObject:object];
  };
  keepAlive(window_);
  keepAlive(webView_);
  keepAlive(windowDelegate_);
  keepAlive(navigationDelegate_);
  keepAlive(messageHandler_);
  keepAlive(replyHandler_);
  keepAlive(schemeHandler_);
  postToMainQueue([keep] { (void)keep; });
}

void CocoaWindow::detachAll() {
  stopResponsivenessProbe();
  doDismissUnresponsivePrompt();
  [windowDelegate_ detach];
  [navigationDelegate_ detach];
  [messageHandler_ detach];
  [replyHandler_ detach];
  [schemeHandler_ detach];
  [webView_ detach];
  window_.delegate = nil;
  webView_.navigationDelegate = nil;
  webView_.UIDelegate = nil;
}

void CocoaWindow::destroy() {
  if (closed_) return;
  closed_ = true;
  detachAll();
  [window_ orderOut:nil];
  [window_ close];
}

void CocoaWindow::closeRequested() {
  if (callbacks_.onCloseRequested) callbacks_.onCloseRequested();
}

void CocoaWindow::willClose() {
  if (closed_) return;
  closed_ = true;
  detachAll();
  // The core may let go of this window in answer: nothing may touch `this` afterwards.
  auto onDestroyed = callbacks_.onDestroyed;
  if (onDestroyed) onDestroyed();
}

void CocoaWindow::focusChanged(bool focused) {
  if (callbacks_.onFocusChanged) callbacks_.onFocusChanged(focused);
}

void CocoaWindow::doDeliverToBridge(BridgeDelivery kind, const std::string& documentToken,
                                    std::string text) {
  [webView_ evaluateJavaScript:toNSString(platform::bridgeWorldScript(kind, documentToken, text))
                       inFrame:nil
                inContentWorld:bridgeWorld()
             completionHandler:nil];
}

// The bridge's world of the top document takes the target only if the document's URL is an
// http(s) one of the origin asked for, and answers whether it did.
void CocoaWindow::doReplaceShownLocation(const std::string& origin, const std::string& target,
                                         std::function<void(bool replaced)> done) {
  std::string script = platform::bridgeWorldReplaceLocationScript(origin, target);
  [webView_ evaluateJavaScript:toNSString(script)
                       inFrame:nil
                inContentWorld:bridgeWorld()
             completionHandler:^(id result, NSError* error) {
               bool replaced = error == nil && [result isKindOfClass:[NSNumber class]] &&
                               [static_cast<NSNumber*>(result) boolValue];
               if (done) done(replaced);
             }];
}

void CocoaWindow::doLoadUrl(const std::string& url) {
  NSURL* address = [NSURL URLWithString:toNSString(url)];
  if (address == nil) return;
  navigationDelegate_.windowUrl = address;
  [webView_ loadRequest:[NSURLRequest requestWithURL:address]];
}

// A view whose page never committed (its content process ended during the first load) has
// no URL, and a reload would do nothing: the window's own URL is loaded instead.
void CocoaWindow::doReload() {
  if (webView_.URL != nil) {
    [webView_ reload];
  } else if (navigationDelegate_.windowUrl != nil) {
    [webView_ loadRequest:[NSURLRequest requestWithURL:navigationDelegate_.windowUrl]];
  }
}

std::string CocoaWindow::doCurrentUrl() const { return toStdString(webView_.URL.absoluteString); }

bool CocoaWindow::applicationHidden() const { return [NSApp isHidden]; }

// Key window, in front, and the application active even when another one is (WindowBase
// has already left a minimized or hidden window alone).
bool CocoaWindow::reopenIfOrderedOut() {
  if (closed_ || [window_ isVisible] || [window_ isMiniaturized]) return false;
  [window_ makeKeyAndOrderFront:nil];
  return true;
}

void CocoaWindow::doFocus() {
  [window_ makeKeyAndOrderFront:nil];
  activateApplication();
}

// The request concerns the application (its Dock icon); the system ignores it while the
// application is active.
void CocoaWindow::requestUserAttention(AttentionKind kind) {
  [NSApp requestUserAttention:kind == AttentionKind::Critical ? NSCriticalRequest
                                                              : NSInformationalRequest];
}

void CocoaWindow::doClose() {
  if ((window_.styleMask & NSWindowStyleMaskClosable) != 0) {
    [window_ performClose:nil];  // exactly the close button
    return;
  }
  // No close button to press (a borderless window): the same steps by hand.
  closeRequested();
  [window_ close];
}

void CocoaWindow::doMinimize() { [window_ miniaturize:nil]; }

void CocoaWindow::doToggleMaximize() { [window_ zoom:nil]; }

void CocoaWindow::doSetFullscreen(bool on) {
  if (isFullscreen() != on) [window_ toggleFullScreen:nil];
}

std::string CocoaWindow::title() const { return toStdString(window_.title); }

bool CocoaWindow::doIsFocused() const { return window_.isKeyWindow; }

bool CocoaWindow::doIsVisible() const { return window_.isVisible; }

bool CocoaWindow::doIsMinimized() const { return window_.isMiniaturized; }

bool CocoaWindow::doIsMaximized() const { return window_.isZoomed; }

bool CocoaWindow::doIsFullscreen() const {
  return (window_.styleMask & NSWindowStyleMaskFullScreen) != 0;
}

double CocoaWindow::scaleFactor() const { return window_.backingScaleFactor; }

Point CocoaWindow::innerPosition() const {
  return topLeftOf([window_ contentRectForFrameRect:window_.frame], scaleFactor());
}

Point CocoaWindow::outerPosition() const { return topLeftOf(window_.frame, scaleFactor()); }

Size CocoaWindow::innerSize() const {
  NSRect content = [window_ contentRectForFrameRect:window_.frame];
  return {content.size.width * scaleFactor(), content.size.height * scaleFactor()};
}

Size CocoaWindow::outerSize() const {
  NSRect frame = window_.frame;
  return {frame.size.width * scaleFactor(), frame.size.height * scaleFactor()};
}

std::string CocoaWindow::theme() const {
  NSAppearanceName best = [window_.effectiveAppearance
      bestMatchFromAppearancesWithNames:@[ NSAppearanceNameAqua, NSAppearanceNameDarkAqua ]];
  return [best isEqualToString:NSAppearanceNameDarkAqua] ? "dark" : "light";
}

std::optional<Monitor> CocoaWindow::currentMonitor() const {
  NSScreen* screen = window_.screen;
  if (screen == nil) return std::nullopt;
  return monitorOf(screen);
}

std::vector<Monitor> CocoaWindow::availableMonitors() const { return allMonitors(); }

std::optional<Monitor> CocoaWindow::primaryMonitor() const { return cocoa::primaryMonitor(); }

std::optional<Point> CocoaWindow::cursorPosition() const {
  NSPoint pointer = [NSEvent mouseLocation];
  return topLeftOf(NSMakeRect(pointer.x, pointer.y, 0, 0), scaleFactor());
}

void CocoaWindow::useDownloads(DovraDownloads* downloads) {
  navigationDelegate_.downloads = downloads;
}

}  // namespace dovra::platform::cocoa
