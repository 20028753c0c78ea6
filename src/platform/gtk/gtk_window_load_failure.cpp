// How a GTK window reports failed main-frame loads to the core and shows the core's page
// in their place. WebKit's own way to show an error page is alternate HTML loaded for the
// failed URI from "load-failed": the page gets no URL of its own, takes the failed load's
// entry in the back-forward list, and a reload loads the failed URI again.
#include "platform/gtk/gtk_window.h"
#include "platform/gtk/load_errors.h"

#include <utility>

namespace dovra::gtk {

void GtkWebWindow::connectLoadSignals() {
  g_signal_connect(view_, "load-failed", G_CALLBACK(onLoadFailed), this);
  g_signal_connect(view_, "load-failed-with-tls-errors", G_CALLBACK(onLoadFailedWithTlsErrors),
                   this);
  g_signal_connect(view_, "load-changed", G_CALLBACK(onLoadChanged), this);
}

bool GtkWebWindow::reportLoadFailure(const char* failingUri, platform::LoadErrorKind kind) {
  // Whatever was loading has ended, the failed-load page included.
  failurePagePending_ = false;
  if (!callbacks_.onMainFrameLoadFailed) return false;
  return callbacks_.onMainFrameLoadFailed({failingUri ? failingUri : "", kind});
}

gboolean GtkWebWindow::onLoadFailed(WebKitWebView*, WebKitLoadEvent, gchar* failingUri,
                                    GError* error, gpointer data) {
  auto* self = static_cast<GtkWebWindow*>(data);
  // True stops WebKit's own error text; a failure the core leaves alone keeps it.
  return self->reportLoadFailure(failingUri, loadErrorKind(error)) ? TRUE : FALSE;
}

// A certificate WebKit does not trust. The page offers no way past it: no exception is
// ever allowed here.
gboolean GtkWebWindow::onLoadFailedWithTlsErrors(WebKitWebView*, gchar* failingUri,
                                                 GTlsCertificate*, GTlsCertificateFlags,
                                                 gpointer data) {
  auto* self = static_cast<GtkWebWindow*>(data);
  return self->reportLoadFailure(failingUri, platform::LoadErrorKind::Tls) ? TRUE : FALSE;
}

void GtkWebWindow::onLoadChanged(WebKitWebView* view, WebKitLoadEvent event, gpointer data) {
  auto* self = static_cast<GtkWebWindow*>(data);
  if (event == WEBKIT_LOAD_FINISHED && self->onLoadFinished_) self->onLoadFinished_();
  if (event != WEBKIT_LOAD_COMMITTED) return;
  self->showsFailurePage_ = std::exchange(self->failurePagePending_, false);
  if (self->showsFailurePage_) return;
  const char* uri = webkit_web_view_get_uri(view);
  if (self->callbacks_.onPageCommitted) self->callbacks_.onPageCommitted(uri ? uri : "");
}

void GtkWebWindow::doShowLoadFailurePage(const std::string& html, const std::string& failedUrl) {
  failurePagePending_ = true;
  webkit_web_view_load_alternate_html(view_, html.c_str(), failedUrl.c_str(), nullptr);
}

// Reloading the failed-load page loads the URI it stands in for, and replaces its entry.
void GtkWebWindow::doRetryFailedLoad(const std::string&) { webkit_web_view_reload(view_); }

bool GtkWebWindow::retryInsteadOfPageReload(WebKitPolicyDecision* decision,
                                            WebKitNavigationAction* action) {
  if (!showsFailurePage_ ||
      webkit_navigation_action_get_navigation_type(action) != WEBKIT_NAVIGATION_TYPE_RELOAD)
    return false;
  // A reload the page itself asks for (its Try again button) would reload the alternate HTML
  // as an empty document; the web view's own reload loads the URI it stands in for.
  webkit_policy_decision_ignore(decision);
  showsFailurePage_ = false;  // the reload below is the web view's own: it goes through
  webkit_web_view_reload(view_);
  return true;
}

}  // namespace dovra::gtk
