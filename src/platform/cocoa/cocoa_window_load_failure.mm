// How a macOS window shows the core's page in place of a load that failed, and loads the
// failed URL again. The page is a simulated response for the failed URL (macOS 12 on): it
// takes the failed load's place in the back-forward list and has no URL of its own.
#include "platform/cocoa/cocoa_window.h"

#import <WebKit/WebKit.h>

#include "platform/cocoa/cocoa_strings.h"
#include "platform/cocoa/cocoa_web_handlers.h"
#include "platform/cocoa/cocoa_web_view.h"

namespace dovra::platform::cocoa {

void CocoaWindow::doShowLoadFailurePage(const std::string& html, const std::string& failedUrl) {
  NSURL* address = [NSURL URLWithString:toNSString(failedUrl)];
  [navigationDelegate_ expectFailurePage];
  if (@available(macOS 12.0, *)) {
    if (address != nil) {
      failurePageSimulated_ = true;
      [webView_ loadSimulatedRequest:[NSURLRequest requestWithURL:address]
                  responseHTMLString:toNSString(html)];
      return;
    }
  }
  failurePageSimulated_ = false;
  [webView_ loadHTMLString:toNSString(html) baseURL:address];
}

void CocoaWindow::doRetryFailedLoad(const std::string& failedUrl) {
  // A reload of the simulated response loads its URL in the failed load's place. HTML with
  // a base URL would only show itself again, and a view whose content process ended before
  // the page committed has nothing to reload: then the URL is loaded anew.
  if (failurePageSimulated_ && webView_.URL != nil) {
    [webView_ reload];
    return;
  }
  NSURL* address = [NSURL URLWithString:toNSString(failedUrl)];
  if (address != nil) [webView_ loadRequest:[NSURLRequest requestWithURL:address]];
}

}  // namespace dovra::platform::cocoa
