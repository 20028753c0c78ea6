#import "platform/cocoa/cocoa_downloads.h"

#include <unistd.h>

#include <optional>
#include <string_view>
#include <utility>

#include "platform/cocoa/cocoa_strings.h"
#import "platform/cocoa/cocoa_web_handlers.h"
#include "platform/download_response.h"

using dovra::platform::cocoa::toNSString;
using dovra::platform::cocoa::toStdString;

@implementation DovraDownloads

- (void)setHandler:(dovra::platform::DownloadHandler)handler {
  handler_ = std::move(handler);
}

- (void)refuseForOldSystem {
  if (handler_.failed) handler_.failed("", "downloading needs macOS 11.3 or later");
}

- (void)download:(WKDownload*)download
    decideDestinationUsingResponse:(NSURLResponse*)response
                 suggestedFilename:(NSString*)suggestedFilename
                 completionHandler:(void (^)(NSURL* destination))completionHandler
    API_AVAILABLE(macos(11.3)) {
  (void)response;
  const void* key = (__bridge const void*)download;
  auto reserved = handler_.reserve ? handler_.reserve(toStdString(suggestedFilename))
                                   : dovra::Result<std::string>(dovra::fail("no download handler"));
  if (!reserved) {
    // The core told the user already; the failure the cancellation causes is not reported.
    paths_[key] = "";
    completionHandler(nil);
    return;
  }
  paths_[key] = *reserved;
  // WKDownload writes only to a file that does not exist yet, so the reserved file makes way
  // for it as the download takes the name over. Should anything take the name in between,
  // the download fails: nothing is ever overwritten.
  ::unlink(reserved->c_str());
  completionHandler([NSURL fileURLWithPath:toNSString(*reserved)]);
}

- (void)downloadDidFinish:(WKDownload*)download API_AVAILABLE(macos(11.3)) {
  auto entry = paths_.find((__bridge const void*)download);
  if (entry == paths_.end()) return;
  std::string path = std::move(entry->second);
  paths_.erase(entry);
  if (!path.empty() && handler_.finished) handler_.finished(path);
}

- (void)download:(WKDownload*)download
    didFailWithError:(NSError*)error
          resumeData:(NSData*)resumeData API_AVAILABLE(macos(11.3)) {
  (void)resumeData;
  const void* key = (__bridge const void*)download;
  auto entry = paths_.find(key);
  // A download refused by the core has been reported; one that failed before it asked for
  // a file has not.
  bool refused = entry != paths_.end() && entry->second.empty();
  std::string path = entry != paths_.end() ? std::move(entry->second) : std::string();
  if (entry != paths_.end()) paths_.erase(entry);
  if (refused || !handler_.failed) return;
  handler_.failed(path, toStdString(error.localizedDescription));
}

@end

namespace {

// The response's Content-Disposition header, its name matched without regard to case.
std::optional<std::string> contentDispositionOf(NSURLResponse* response) {
  if (![response isKindOfClass:[NSHTTPURLResponse class]]) return std::nullopt;
  NSDictionary* fields = [static_cast<NSHTTPURLResponse*>(response) allHeaderFields];
  std::optional<std::string> disposition;
  for (id name in fields) {
    if ([name isKindOfClass:[NSString class]] &&
        [static_cast<NSString*>(name) caseInsensitiveCompare:@"Content-Disposition"] ==
            NSOrderedSame)
      disposition = toStdString(
          static_cast<NSString*>([NSString stringWithFormat:@"%@", [fields objectForKey:name]]));
  }
  return disposition;
}

}  // namespace

// What the view cannot show, or what the server marks an attachment, becomes a download
// (macOS 11.3 and later, WKDownload).
//
// Before 11.3 WebKit has no public way to download, and the response is cancelled with a
// notification that says why. Fetching it again outside the web view (NSURLSession) is not
// done: that request would lack the web view's cookies and the form's body, pass by the
// navigation decider on redirects, and so save something other than what the page offered.
@implementation DovraNavigationDelegate (Downloads)

- (void)webView:(WKWebView*)webView
    decidePolicyForNavigationResponse:(WKNavigationResponse*)navigationResponse
                      decisionHandler:(void (^)(WKNavigationResponsePolicy))decisionHandler {
  (void)webView;
  std::optional<std::string> disposition = contentDispositionOf(navigationResponse.response);
  std::optional<std::string_view> header;
  if (disposition) header = *disposition;
  if (self.downloads == nil ||
      !dovra::platform::isDownloadResponse(navigationResponse.canShowMIMEType, header)) {
    decisionHandler(WKNavigationResponsePolicyAllow);
    return;
  }
  if (@available(macOS 11.3, *)) {
    decisionHandler(WKNavigationResponsePolicyDownload);
    return;
  }
  decisionHandler(WKNavigationResponsePolicyCancel);  // ends the load as cancelled, silently
  [self.downloads refuseForOldSystem];
}

- (void)webView:(WKWebView*)webView
     navigationAction:(WKNavigationAction*)navigationAction
    didBecomeDownload:(WKDownload*)download API_AVAILABLE(macos(11.3)) {
  (void)webView;
  (void)navigationAction;
  download.delegate = self.downloads;
}

- (void)webView:(WKWebView*)webView
    navigationResponse:(WKNavigationResponse*)navigationResponse
     didBecomeDownload:(WKDownload*)download API_AVAILABLE(macos(11.3)) {
  (void)webView;
  (void)navigationResponse;
  download.delegate = self.downloads;
}

@end
