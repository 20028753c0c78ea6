// Downloads in the GTK backend: every download of the web context goes through the core's
// DownloadHandler, which picks the file; this only reports and performs.
#pragma once

#include <webkit2/webkit2.h>

#include <memory>

#include "platform/platform.h"

namespace dovra::gtk {

class DownloadRouter {
 public:
  explicit DownloadRouter(WebKitWebContext* context);
  ~DownloadRouter();
  DownloadRouter(const DownloadRouter&) = delete;
  DownloadRouter& operator=(const DownloadRouter&) = delete;

  // Downloads started from now on go through `handler`; without one WebKit's own handling
  // is refused and the download cancelled.
  void setHandler(platform::DownloadHandler handler);

 private:
  static void onStarted(WebKitWebContext*, WebKitDownload* download, gpointer data);

  WebKitWebContext* context_;
  gulong startedHandler_ = 0;
  // Shared with each download under way, which may outlive the router.
  std::shared_ptr<platform::DownloadHandler> handler_;
};

// The decision for a response a frame navigated to: a download when the view cannot show it
// or it is an attachment, else shown. Always decides (TRUE).
gboolean decideResponsePolicy(WebKitResponsePolicyDecision* decision);

}  // namespace dovra::gtk
