// How a macOS window watches its web content process and does what the core decides about
// it: asks whether to wait for an unresponsive page (an NSAlert sheet) and loads the page
// again for Reload.
#include "platform/cocoa/cocoa_window.h"

#import <WebKit/WebKit.h>

#include <utility>

#include "platform/cocoa/cocoa_strings.h"
#include "platform/cocoa/cocoa_web_handlers.h"
#include "platform/cocoa/cocoa_web_view.h"

namespace dovra::platform::cocoa {
namespace {

// A probe every two seconds; one that has not come back after three means the page does not
// answer (WebKitGTK's own measure is the same three seconds).
constexpr NSTimeInterval kProbeInterval = 2;
constexpr NSTimeInterval kProbeTimeout = 3;

}  // namespace

// The probe's state, apart from the window: a late answer finds it gone with the window.
struct CocoaWindow::ResponsivenessProbe {
  std::function<void(bool responsive)> report;
  bool pending = false;
  NSTimeInterval sentAt = 0;  // since the reference date
  bool unresponsive = false;  // reported so, and not yet back

  void answered() {
    pending = false;
    if (!std::exchange(unresponsive, false)) return;
    if (report) report(true);
  }
};

void CocoaWindow::startResponsivenessProbe() {
  probe_ = std::make_shared<ResponsivenessProbe>();
  probe_->report = [this](bool responsive) {
    if (callbacks_.onResponsivenessChanged) callbacks_.onResponsivenessChanged(responsive);
  };
  CocoaWindow* window = this;  // the timer is stopped before the window goes (detachAll)
  probeTimer_ = [NSTimer scheduledTimerWithTimeInterval:kProbeInterval
                                                repeats:YES
                                                  block:^(NSTimer* timer) {
                                                    (void)timer;
                                                    window->probeResponsiveness();
                                                  }];
}

void CocoaWindow::stopResponsivenessProbe() {
  [probeTimer_ invalidate];
  probeTimer_ = nil;
  probe_.reset();
}

void CocoaWindow::probeResponsiveness() {
  if (!probe_) return;
  // A page's own dialog holds its script until answered: that is no hang.
  if (window_.attachedSheet != nil && unresponsiveAlert_ == nil) return;
  if (probe_->pending) {
    if (!probe_->unresponsive &&
        [NSDate timeIntervalSinceReferenceDate] - probe_->sentAt >= kProbeTimeout) {
      probe_->unresponsive = true;
      probe_->report(false);
    }
    return;
  }
  probe_->pending = true;
  probe_->sentAt = [NSDate timeIntervalSinceReferenceDate];
  std::weak_ptr<ResponsivenessProbe> probe = probe_;
  // Any completion counts, an error too: the content process handled the evaluation, or
  // ended (which the navigation delegate reports on its own).
  [webView_ evaluateJavaScript:@"0"
                       inFrame:nil
                inContentWorld:[WKContentWorld worldWithName:@(kBridgeWorldName)]
             completionHandler:^(id result, NSError* error) {
               (void)result;
               (void)error;
               if (auto alive = probe.lock()) alive->answered();
             }];
}

// WKWebView offers no public way to end its content process. A new load the application asks
// for is what it allows: the stuck document is left, and WebKit may run the page in a new
// process for it.
void CocoaWindow::doLoadInFreshProcess(const std::string& url) {
  NSURL* address = [NSURL URLWithString:toNSString(url)];
  if (address == nil) address = navigationDelegate_.windowUrl;
  if (address == nil) return;
  if (probe_) probe_->answered();  // a fresh start: the old probe's answer no longer counts
  [webView_ stopLoading];
  [webView_ loadRequest:[NSURLRequest requestWithURL:address]];
}

void CocoaWindow::doAskAboutUnresponsivePage(const UnresponsivePrompt& prompt,
                                             std::function<void(UnresponsiveChoice)> answered) {
  doDismissUnresponsivePrompt();
  NSAlert* alert = [[NSAlert alloc] init];
  alert.messageText = toNSString(prompt.message);
  alert.informativeText = toNSString(prompt.detail);
  // The first button is the default (Return); Wait answers Escape.
  [alert addButtonWithTitle:toNSString(prompt.reloadLabel)];
  NSButton* wait = [alert addButtonWithTitle:toNSString(prompt.waitLabel)];
  wait.keyEquivalent = @"\033";
  auto pending = std::make_shared<std::function<void(UnresponsiveChoice)>>(std::move(answered));
  unresponsiveAlert_ = alert;
  unresponsiveAnswer_ = pending;
  [alert beginSheetModalForWindow:window_
                completionHandler:^(NSModalResponse response) {
                  auto answer = std::exchange(*pending, nullptr);
                  if (answer)
                    answer(response == NSAlertFirstButtonReturn ? UnresponsiveChoice::Reload
                                                                : UnresponsiveChoice::Wait);
                }];
}

void CocoaWindow::doDismissUnresponsivePrompt() {
  if (unresponsiveAnswer_) *unresponsiveAnswer_ = nullptr;  // the sheet's end answers nothing
  unresponsiveAnswer_.reset();
  NSAlert* alert = unresponsiveAlert_;
  unresponsiveAlert_ = nil;
  NSWindow* sheet = [alert window];
  if (alert != nil && window_.attachedSheet == sheet)
    [window_ endSheet:sheet returnCode:NSModalResponseAbort];
}

}  // namespace dovra::platform::cocoa
