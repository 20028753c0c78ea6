/* The benches' anchor: the least a program needs to show a page in WebKitGTK and answer
 * its calls. One window, one web view, one script message handler registered with reply
 * in the page's own world ("bare"), answering every message at once with the same JSON text
 * ("\"1.6.3\"", what dovra's version command answers), which the page parses, as any
 * channel that carries values must. Nothing else: no bridge, no key, no
 * permission check, no second world.
 *
 *     bare_window URL
 *
 * The page reports to its own server (bench/bridge.py, bench/startup.py); this program
 * prints nothing. It runs until its window is closed or it is sent SIGTERM.
 */
#include <glib-unix.h>
#include <gtk/gtk.h>
#include <stdio.h>
#include <webkit2/webkit2.h>

static gboolean on_call(WebKitUserContentManager *manager, JSCValue *message,
                        WebKitScriptMessageReply *reply, gpointer data) {
  (void)manager;
  (void)data;
  /* Read the message as a real handler would, then answer. */
  g_free(jsc_value_to_string(message));
  JSCValue *answer = jsc_value_new_string(jsc_value_get_context(message), "\"1.6.3\"");
  webkit_script_message_reply_return_value(reply, answer);
  g_object_unref(answer);
  return TRUE;
}

static gboolean on_terminate(gpointer data) {
  (void)data;
  gtk_main_quit();
  return G_SOURCE_REMOVE;
}

int main(int argc, char **argv) {
  if (argc != 2) {
    fprintf(stderr, "usage: %s URL\n", argv[0]);
    return 2;
  }
  gtk_init(&argc, &argv);
  g_unix_signal_add(SIGTERM, on_terminate, NULL);

  GtkWidget *window = gtk_window_new(GTK_WINDOW_TOPLEVEL);
  gtk_window_set_default_size(GTK_WINDOW(window), 1400, 900);
  g_signal_connect(window, "destroy", G_CALLBACK(gtk_main_quit), NULL);

  WebKitWebView *view = WEBKIT_WEB_VIEW(webkit_web_view_new());
  WebKitUserContentManager *manager = webkit_web_view_get_user_content_manager(view);
  g_signal_connect(manager, "script-message-with-reply-received::bare", G_CALLBACK(on_call),
                   NULL);
  webkit_user_content_manager_register_script_message_handler_with_reply(manager, "bare", NULL);

  gtk_container_add(GTK_CONTAINER(window), GTK_WIDGET(view));
  gtk_widget_show_all(window);
  webkit_web_view_load_uri(view, argv[1]);
  gtk_main();
  return 0;
}
