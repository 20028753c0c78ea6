/*
 * Passes each public window call on to the backend's matching do… hook, but only after asking
 * hasNativeWindow() anew. Nothing about the native window is cached here, so a call made after it
 * has gone stops at the guard. A new public method needs the same guard, because the hooks take
 * the window for granted.
 */
#include "platform/window_base.h"

namespace dovra::platform {

void WindowBase::deliverToBridge(BridgeDelivery kind, const std::string& documentToken,
                                 std::string text) {
  if (hasNativeWindow()) doDeliverToBridge(kind, documentToken, std::move(text));
}

void WindowBase::replaceShownLocation(const std::string& origin, const std::string& target,
                                      std::function<void(bool replaced)> done) {
  if (hasNativeWindow()) {
    doReplaceShownLocation(origin, target, std::move(done));
  } else if (done) {
    // Calling an empty std::function would throw, hence the test above. This answer comes before
    // replaceShownLocation returns, so the caller must be ready for it by then.
    done(false);
  }
}

void WindowBase::loadUrl(const std::string& url) {
  if (hasNativeWindow()) doLoadUrl(url);
}

void WindowBase::reload() {
  if (hasNativeWindow()) doReload();
}

std::string WindowBase::currentUrl() const { return hasNativeWindow() ? doCurrentUrl() : ""; }

void WindowBase::focus() {
  // A visible but minimized window stops at isMinimized(), so doFocus() never gets the chance to
  // bring it back up.
  if (!hasNativeWindow() || isMinimized() || !isVisible() || applicationHidden()) return;
  doFocus();
}

void WindowBase::close() {
  if (hasNativeWindow()) doClose();
}

void WindowBase::minimize() {
  if (hasNativeWindow()) doMinimize();
}

void WindowBase::toggleMaximize() {
  if (hasNativeWindow()) doToggleMaximize();
}

void WindowBase::setFullscreen(bool on) {
  if (hasNativeWindow()) doSetFullscreen(on);
}

// All five answer false once the window is gone, so a false isMinimized() alone does not mean that
// the window is on screen.
bool WindowBase::isFocused() const { return hasNativeWindow() && doIsFocused(); }
bool WindowBase::isVisible() const { return hasNativeWindow() && doIsVisible(); }
bool WindowBase::isMinimized() const { return hasNativeWindow() && doIsMinimized(); }
bool WindowBase::isMaximized() const { return hasNativeWindow() && doIsMaximized(); }
bool WindowBase::isFullscreen() const { return hasNativeWindow() && doIsFullscreen(); }

void WindowBase::showLoadFailurePage(const std::string& html, const std::string& failedUrl) {
  if (hasNativeWindow()) doShowLoadFailurePage(html, failedUrl);
}

void WindowBase::retryFailedLoad(const std::string& failedUrl) {
  if (hasNativeWindow()) doRetryFailedLoad(failedUrl);
}

void WindowBase::loadInFreshProcess(const std::string& url) {
  if (hasNativeWindow()) doLoadInFreshProcess(url);
}

void WindowBase::askAboutUnresponsivePage(const UnresponsivePrompt& prompt,
                                          std::function<void(UnresponsiveChoice)> answered) {
  if (hasNativeWindow()) doAskAboutUnresponsivePage(prompt, std::move(answered));
}

void WindowBase::dismissUnresponsivePrompt() {
  if (hasNativeWindow()) doDismissUnresponsivePrompt();
}

}  // namespace dovra::platform
