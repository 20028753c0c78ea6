// How a GTK window reports its web content process to the core (ended, stopped or started
// answering again) and does what the core decides: loads the page in a new process, or
// asks the user whether to wait for an unresponsive page.
#include <utility>

#include "platform/gtk/gobject_ref.h"
#include "platform/gtk/gtk_window.h"

namespace dovra::gtk {

void GtkWebWindow::connectContentProcessSignals() {
  g_signal_connect(view_, "web-process-terminated", G_CALLBACK(onWebProcessTerminated), this);
  g_signal_connect(view_, "notify::is-web-process-responsive", G_CALLBACK(onResponsivenessChanged),
                   this);
}

void GtkWebWindow::onWebProcessTerminated(WebKitWebView*, WebKitWebProcessTerminationReason reason,
                                          gpointer data) {
  // The end the program asked for (loadInFreshProcess) is no crash.
  if (reason == WEBKIT_WEB_PROCESS_TERMINATED_BY_API) return;
  auto* self = static_cast<GtkWebWindow*>(data);
  if (self->callbacks_.onWebContentTerminated) self->callbacks_.onWebContentTerminated();
}

void GtkWebWindow::onResponsivenessChanged(GObject* view, GParamSpec*, gpointer data) {
  auto* self = static_cast<GtkWebWindow*>(data);
  bool responsive = webkit_web_view_get_is_web_process_responsive(WEBKIT_WEB_VIEW(view));
  if (self->callbacks_.onResponsivenessChanged)
    self->callbacks_.onResponsivenessChanged(responsive);
}

void GtkWebWindow::doLoadInFreshProcess(const std::string& url) {
  // Ends the process now, whatever its page is doing (even a script that never returns),
  // and the load below starts a new one.
  webkit_web_view_terminate_web_process(view_);
  webkit_web_view_load_uri(view_, url.c_str());
}

void GtkWebWindow::doAskAboutUnresponsivePage(
    const platform::UnresponsivePrompt& prompt,
    std::function<void(platform::UnresponsiveChoice)> answered) {
  doDismissUnresponsivePrompt();
  GtkWidget* dialog = gtk_message_dialog_new(
      GTK_WINDOW(window_), GtkDialogFlags(GTK_DIALOG_MODAL | GTK_DIALOG_DESTROY_WITH_PARENT),
      GTK_MESSAGE_WARNING, GTK_BUTTONS_NONE, "%s", prompt.message.c_str());
  gtk_message_dialog_format_secondary_text(GTK_MESSAGE_DIALOG(dialog), "%s", prompt.detail.c_str());
  gtk_window_set_title(GTK_WINDOW(dialog), prompt.message.c_str());
  // Escape (and closing the dialog) answers with GTK_RESPONSE_DELETE_EVENT: Wait too.
  gtk_dialog_add_button(GTK_DIALOG(dialog), prompt.waitLabel.c_str(), GTK_RESPONSE_CANCEL);
  GtkWidget* reload =
      gtk_dialog_add_button(GTK_DIALOG(dialog), prompt.reloadLabel.c_str(), GTK_RESPONSE_ACCEPT);
  gtk_dialog_set_default_response(GTK_DIALOG(dialog), GTK_RESPONSE_ACCEPT);
  gtk_widget_grab_focus(reload);
  // A group of its own: the dialog stays modal to the window manager (above its window,
  // which it belongs to), but takes no input grab over the window, so the window's close
  // button still ends the program while the page hangs.
  auto group = GObjectRef<GtkWindowGroup>::adopt(gtk_window_group_new());
  gtk_window_group_add_window(group.get(), GTK_WINDOW(dialog));
  g_signal_connect(dialog, "response", G_CALLBACK(onUnresponsiveDialogResponse), this);
  // Gone with its window, or closed some other way: nothing is left to answer.
  g_signal_connect(dialog, "destroy", G_CALLBACK(+[](GtkWidget*, gpointer data) {
                     auto* self = static_cast<GtkWebWindow*>(data);
                     self->unresponsiveDialog_ = nullptr;
                     self->unresponsiveAnswer_ = nullptr;
                   }),
                   this);
  unresponsiveDialog_ = dialog;
  unresponsiveAnswer_ = std::move(answered);
  gtk_window_present(GTK_WINDOW(dialog));
}

void GtkWebWindow::doDismissUnresponsivePrompt() {
  unresponsiveAnswer_ = nullptr;
  if (GtkWidget* dialog = std::exchange(unresponsiveDialog_, nullptr)) {
    g_signal_handlers_disconnect_by_data(dialog, this);
    gtk_widget_destroy(dialog);
  }
}

void GtkWebWindow::onUnresponsiveDialogResponse(GtkDialog*, gint response, gpointer data) {
  auto* self = static_cast<GtkWebWindow*>(data);
  auto answered = std::exchange(self->unresponsiveAnswer_, nullptr);
  self->doDismissUnresponsivePrompt();
  if (answered)
    answered(response == GTK_RESPONSE_ACCEPT ? platform::UnresponsiveChoice::Reload
                                             : platform::UnresponsiveChoice::Wait);
}

}  // namespace dovra::gtk
