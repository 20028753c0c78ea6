// What every backend's window does the same way, written once: the window's label and
// callbacks, the guard that makes every action a no-op (and every query "no") once the
// native window is gone, and the rule for focusing. A backend derives from WindowBase and
// implements the `do…` hooks, which run only while the native window is there.
#pragma once

#include <string>
#include <utility>

#include "platform/platform.h"

namespace dovra::platform {

class WindowBase : public Window {
 public:
  const std::string& label() const final { return label_; }

  void deliverToBridge(BridgeDelivery kind, const std::string& documentToken,
                       std::string text) final;
  // Without the native window: done(false) at once.
  void replaceShownLocation(const std::string& origin, const std::string& target,
                            std::function<void(bool replaced)> done) final;
  void loadUrl(const std::string& url) final;
  void reload() final;
  std::string currentUrl() const final;

  // Key window, in front, and the application active: unless the window is minimized or
  // hidden (or the whole application is), which it then stays.
  void focus() final;
  void close() final;
  void minimize() final;
  void toggleMaximize() final;
  void setFullscreen(bool on) final;

  bool isFocused() const final;
  bool isVisible() const final;
  bool isMinimized() const final;
  bool isMaximized() const final;
  bool isFullscreen() const final;

  void showLoadFailurePage(const std::string& html, const std::string& failedUrl) final;
  void retryFailedLoad(const std::string& failedUrl) final;

  void loadInFreshProcess(const std::string& url) final;
  void askAboutUnresponsivePage(const UnresponsivePrompt& prompt,
                                std::function<void(UnresponsiveChoice)> answered) final;
  void dismissUnresponsivePrompt() final;

 protected:
  WindowBase(std::string label, WindowCallbacks callbacks)
      : callbacks_(std::move(callbacks)), label_(std::move(label)) {}

  // Whether the native window (and its web view) still exists.
  virtual bool hasNativeWindow() const = 0;
  // Whether the system hides the whole application (which a focus request must not undo).
  virtual bool applicationHidden() const { return false; }

  // Called only while hasNativeWindow().
  virtual void doDeliverToBridge(BridgeDelivery kind, const std::string& documentToken,
                                 std::string text) = 0;
  virtual void doReplaceShownLocation(const std::string& origin, const std::string& target,
                                      std::function<void(bool replaced)> done) = 0;
  virtual void doLoadUrl(const std::string& url) = 0;
  virtual void doReload() = 0;
  virtual std::string doCurrentUrl() const = 0;
  virtual void doFocus() = 0;
  virtual void doClose() = 0;
  virtual void doMinimize() = 0;
  virtual void doToggleMaximize() = 0;
  virtual void doSetFullscreen(bool on) = 0;
  virtual bool doIsFocused() const = 0;
  virtual bool doIsVisible() const = 0;
  virtual bool doIsMinimized() const = 0;
  virtual bool doIsMaximized() const = 0;
  virtual bool doIsFullscreen() const = 0;
  virtual void doShowLoadFailurePage(const std::string& html, const std::string& failedUrl) = 0;
  virtual void doRetryFailedLoad(const std::string& failedUrl) = 0;
  virtual void doLoadInFreshProcess(const std::string& url) = 0;
  virtual void doAskAboutUnresponsivePage(const UnresponsivePrompt& prompt,
                                          std::function<void(UnresponsiveChoice)> answered) = 0;
  virtual void doDismissUnresponsivePrompt() = 0;

  // The core's listeners; some may be empty.
  WindowCallbacks callbacks_;

 private:
  std::string label_;
};

}  // namespace dovra::platform
