// One NSWindow with its web view, behind the seam's Window. Objective-C++ only; main thread.
#pragma once

#import <AppKit/AppKit.h>

#include <memory>
#include <string>
#include <vector>

#include "platform/platform.h"
#include "platform/window_settings.h"

@class DovraWebView;
@class DovraWindowDelegate;
@class DovraNavigationDelegate;
@class DovraScriptMessageHandler;
@class DovraScriptReplyHandler;
@class DovraSchemeHandler;

namespace dovra::platform::cocoa {

class CocoaWindow final : public Window {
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

  const std::string& label() const override { return label_; }

  void evaluateScript(std::string script) override;
  void deliverToBridge(platform::BridgeDelivery kind, const std::string& documentToken,
                       std::string text) override;
  void loadUrl(const std::string& url) override;
  void reload() override;
  std::string currentUrl() const override;

  void focus() override;
  void requestUserAttention(AttentionKind kind) override;
  void close() override;
  void minimize() override;
  void toggleMaximize() override;
  void setFullscreen(bool on) override;

  std::string title() const override;
  bool isFocused() const override;
  bool isVisible() const override;
  bool isMinimized() const override;
  bool isMaximized() const override;
  bool isFullscreen() const override;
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

 private:
  CocoaWindow(std::string label, WindowCallbacks callbacks);
  void build(const WindowSettings& settings, std::vector<UserScript> scripts);
  void detachAll();

  std::string label_;
  WindowCallbacks callbacks_;
  bool closed_ = false;
  NSWindow* window_ = nil;
  DovraWebView* webView_ = nil;
  DovraWindowDelegate* windowDelegate_ = nil;
  DovraNavigationDelegate* navigationDelegate_ = nil;
  DovraScriptMessageHandler* messageHandler_ = nil;
  DovraScriptReplyHandler* replyHandler_ = nil;
  DovraSchemeHandler* schemeHandler_ = nil;
};

}  // namespace dovra::platform::cocoa
