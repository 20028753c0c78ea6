/*
 * Routes each download of a web context through the core's handler, which picks the file, and
 * chooses between showing and downloading a response. The router hooks the context's
 * "download-started" signal and hangs a small state record on each new download. The download's
 * own signals then find that record by key: the destination step reserves a path and stores it,
 * and the failure or finish step reports the same path back. A settled flag in the record keeps
 * the end from being reported twice, since WebKit emits "finished" after "failed" as well.
 */
#include "platform/gtk/gtk_downloads.h"

#include <string>
#include <utility>

#include "platform/download_response.h"
#include "platform/gtk/glib_ptr.h"

namespace dovra::gtk {
namespace {

// What one download knows of itself, kept on the WebKitDownload.
struct DownloadState {
  // Weak, so a download under way does not keep the handler alive: once the router is gone or has
  // been given another handler, lock() yields null and the end goes unreported.
  std::weak_ptr<platform::DownloadHandler> handler;
  std::string path;      // the file the core reserved, once it has
  bool settled = false;  // its end is reported (or there is nothing to report)
};

constexpr const char* kStateKey = "dovra-download";

DownloadState* stateOf(WebKitDownload* download) {
  return static_cast<DownloadState*>(g_object_get_data(G_OBJECT(download), kStateKey));
}

gboolean onDecideDestination(WebKitDownload* download, const gchar* suggestedName, gpointer) {
  auto* state = stateOf(download);
  auto handler = state ? state->handler.lock() : nullptr;
  auto reserved = handler && handler->reserve ? handler->reserve(suggestedName ? suggestedName : "")
                                              : Result<std::string>(fail("no download handler"));
  if (!reserved) {
    // The core told the user already; the failure the cancellation causes is not reported.
    if (state) state->settled = true;
    webkit_download_cancel(download);
    return TRUE;
  }
  // A reserved path implies a live handler, which was reached through the state, so state cannot
  // be null from here on.
  state->path = *reserved;
  GErrorPtr error;
  std::string uri = takeString(g_filename_to_uri(state->path.c_str(), nullptr, GErrorOut(error)));
  if (uri.empty()) {
    // Settled stays false here, unlike above: the failure this cancellation causes reaches
    // onFailed, which hands the reserved path back to the core.
    webkit_download_cancel(download);
    return TRUE;
  }
  // The file exists (it was reserved empty for this download): it alone may be replaced.
  webkit_download_set_allow_overwrite(download, TRUE);
  webkit_download_set_destination(download, uri.c_str());
  return TRUE;
}

// The path is still empty when the download fails before a destination was reserved.
void onFailed(WebKitDownload* download, GError* error, gpointer) {
  auto* state = stateOf(download);
  if (!state || state->settled) return;
  state->settled = true;
  if (auto handler = state->handler.lock(); handler && handler->failed)
    handler->failed(state->path, error && error->message ? error->message : "");
}

// Comes after "failed" too; only a download that did not fail has finished.
void onFinished(WebKitDownload* download, gpointer) {
  auto* state = stateOf(download);
  if (!state || state->settled) return;
  state->settled = true;
  if (auto handler = state->handler.lock(); handler && handler->finished)
    handler->finished(state->path);
}

}  // namespace

DownloadRouter::DownloadRouter(WebKitWebContext* context) : context_(context) {
  startedHandler_ =
      g_signal_connect(context_, "download-started", G_CALLBACK(&DownloadRouter::onStarted), this);
}

DownloadRouter::~DownloadRouter() {
  // The signal carries a raw pointer to this router, so it must be disconnected while the context
  // still exists; the context has to outlive the router.
  if (startedHandler_) g_signal_handler_disconnect(context_, startedHandler_);
}

void DownloadRouter::setHandler(platform::DownloadHandler handler) {
  handler_ = std::make_shared<platform::DownloadHandler>(std::move(handler));
}

void DownloadRouter::onStarted(WebKitWebContext*, WebKitDownload* download, gpointer data) {
  auto* self = static_cast<DownloadRouter*>(data);
  // Attached before the signals below are connected, and freed along with the download. Those
  // signals get no router pointer, so they stay valid after the router is gone.
  g_object_set_data_full(G_OBJECT(download), kStateKey,
                         new DownloadState{self->handler_, {}, false},
                         [](gpointer state) { delete static_cast<DownloadState*>(state); });
  g_signal_connect(download, "decide-destination", G_CALLBACK(onDecideDestination), nullptr);
  g_signal_connect(download, "failed", G_CALLBACK(onFailed), nullptr);
  g_signal_connect(download, "finished", G_CALLBACK(onFinished), nullptr);
}

gboolean decideResponsePolicy(WebKitResponsePolicyDecision* decision) {
  WebKitURIResponse* response = webkit_response_policy_decision_get_response(decision);
  SoupMessageHeaders* headers = response ? webkit_uri_response_get_http_headers(response) : nullptr;
  const char* disposition =
      headers ? soup_message_headers_get_one(headers, "Content-Disposition") : nullptr;
  bool viewCanShow = webkit_response_policy_decision_is_mime_type_supported(decision);
  if (platform::isDownloadResponse(
          viewCanShow, disposition ? std::optional<std::string_view>(disposition) : std::nullopt))
    webkit_policy_decision_download(WEBKIT_POLICY_DECISION(decision));
  else
    webkit_policy_decision_use(WEBKIT_POLICY_DECISION(decision));
  return TRUE;
}

}  // namespace dovra::gtk
