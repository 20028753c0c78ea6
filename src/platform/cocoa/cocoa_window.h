// One NSWindow with its web view, behind the seam's Window. Objective-C++ only; main thread.
#pragma once

#import <AppKit/AppKit.h>

#include <functional>
#include <memory>
#include <string>
#include <vector>

#include "platform/platform.h"
#include "platform/window_base.h"
#include "platform/window_settings.h"

@class DovraWebView;
@class DovraWindowDelegate;
@class DovraNavigationDelegate;
@class DovraScriptMessageHandler;
@class DovraScriptReplyHandler;
@class DovraSchemeHandler;
@class DovraDownloads;

namespace dovra::platform::cocoa {

class CocoaWindow final : public WindowBase {
 public:
  // Builds the window and its web view from the settings, starts loading `url` and shows the
  // window (focused) when the settings ask for it.
  static Result<std::unique_ptr<CocoaWindow>> create(const WindowSettings& settings,
                                                     const std::string& url,
                                                     std::vector<UserScript> scripts,
                                                     WindowCallbacks callbacks);
  ~CocoaWindow() override;
  CocoaWindow(const CocoaWindow&) = delete;
  CocoaWindow& operator=(const CocoaWindow&) = delete;

  // Window (the rest comes through WindowBase's hooks below)
  void requestUserAttention(AttentionKind kind) override;
  std::string title() const override;
  double scaleFactor() const override;
  Point innerPosition() const override;
  Point outerPosition() const override;
  Size innerSize() const override;
  Size outerSize() const override;
  std::string theme() const override;
  std::optional<Monitor> currentMonitor() const override;
  std::vector<Monitor> availableMonitors() const override;
  std::optional<Monitor> primaryMonitor() const override;
  std::optional<Point> cursorPosition() const override;

  // From the window's delegate.
  void closeRequested();
  void willClose();
  void focusChanged(bool focused);

  // Closes the window without asking the core (the platform is shutting down).
  void destroy();

  // Shows the window again, focused, if it is ordered out (not on screen and not minimized);
  // says whether it was.
  bool reopenIfOrderedOut();

  // Downloads the web view starts go to `downloads`.
  void useDownloads(DovraDownloads* downloads);

 private:
  // WindowBase's hooks
  bool hasNativeWindow() const override { return !closed_; }
  bool applicationHidden() const override;
  void doDeliverToBridge(BridgeDelivery kind, const std::string& documentToken,
                         std::string text) override;
  void doReplaceShownLocation(const std::string& origin, const std::string& target,
                              std::function<void(bool replaced)> done) override;
  void doLoadUrl(const std::string& url) override;
  void doReload() override;
  std::string doCurrentUrl() const override;
  void doFocus() override;
  void doClose() override;
  void doMinimize() override;
  void doToggleMaximize() override;
  void doSetFullscreen(bool on) override;
  bool doIsFocused() const override;
  bool doIsVisible() const override;
  bool doIsMinimized() const override;
  bool doIsMaximized() const override;
  bool doIsFullscreen() const override;

  CocoaWindow(std::string label, WindowCallbacks callbacks);
  void build(const WindowSettings& settings, std::vector<UserScript> scripts);
  void detachAll();

  bool closed_ = false;
  NSWindow* window_ = nil;
  DovraWebView* webView_ = nil;
  DovraWindowDelegate* windowDelegate_ = nil;
  DovraNavigationDelegate* navigationDelegate_ = nil;
  DovraScriptMessageHandler* messageHandler_ = nil;
  DovraScriptReplyHandler* replyHandler_ = nil;
  DovraSchemeHandler* schemeHandler_ = nil;

  // ---- Failed loads (cocoa_window_load_failure.mm) ----
  void doShowLoadFailurePage(const std::string& html, const std::string& failedUrl) override;
  void doRetryFailedLoad(const std::string& failedUrl) override;
  // The page shows as a simulated response for the failed URL (macOS 12 on), which a
  // reload loads from the network; else as HTML with the URL as its base, which it does not.
  bool failurePageSimulated_ = false;

  // ---- The content process (cocoa_window_content_process.mm) ----
  void doLoadInFreshProcess(const std::string& url) override;
  void doAskAboutUnresponsivePage(const UnresponsivePrompt& prompt,
                                  std::function<void(UnresponsiveChoice)> answered) override;
  void doDismissUnresponsivePrompt() override;
  // WKWebView reports no change of its content process's responsiveness: a script
  // evaluated in the bridge's world, now and then, that does not come back in time serves.
  void startResponsivenessProbe();
  void stopResponsivenessProbe();
  void probeResponsiveness();
  struct ResponsivenessProbe;
  std::shared_ptr<ResponsivenessProbe> probe_;  // its answers hold it weakly
  NSTimer* probeTimer_ = nil;
  NSAlert* unresponsiveAlert_ = nil;
  // The open question's asker, shared with the sheet's completion; emptied once answered.
  std::shared_ptr<std::function<void(UnresponsiveChoice)>> unresponsiveAnswer_;
};

}  // namespace dovra::platform::cocoa
