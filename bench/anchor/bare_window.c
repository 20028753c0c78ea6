/* The benches' anchor: the least a program needs to show a page in WebKitGTK and answer
 * its calls. One window, one web view, one script message handler registered with reply
 * in the page's own world ("bare"), answering every message at once with the same JSON text
 * ("\"1.6.3\"", what dovra's version command answers), which the page parses, as any
 * channel that carries values must. Nothing else: no bridge, no key, no
 * permission check, no second world.
 *
 *     bare_window [--ipc-scheme] URL
 *
 * With --ipc-scheme it also registers the custom scheme "ipc" as dovra does (secure,
 * CORS-enabled, every request answered 404 without its body being read), for the benches
 * that measure what WebKit itself costs a program with such a scheme (bench/ipc_post_flood.py).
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

static void on_ipc_request(WebKitURISchemeRequest *request, gpointer data) {
  (void)data;
  GInputStream *empty = g_memory_input_stream_new();
  WebKitURISchemeResponse *response = webkit_uri_scheme_response_new(empty, 0);
  webkit_uri_scheme_response_set_status(response, 404, NULL);
  webkit_uri_scheme_response_set_content_type(response, "text/plain");
  webkit_uri_scheme_request_finish_with_response(request, response);
  g_object_unref(response);
  g_object_unref(empty);
}

static void register_ipc_scheme(WebKitWebContext *context) {
  webkit_web_context_register_uri_scheme(context, "ipc", on_ipc_request, NULL, NULL);
  WebKitSecurityManager *security = webkit_web_context_get_security_manager(context);
  webkit_security_manager_register_uri_scheme_as_secure(security, "ipc");
  webkit_security_manager_register_uri_scheme_as_cors_enabled(security, "ipc");
}

static gboolean on_terminate(gpointer data) {
  (void)data;
  gtk_main_quit();
  return G_SOURCE_REMOVE;
}

int main(int argc, char **argv) {
  gboolean ipc_scheme = argc == 3 && g_strcmp0(argv[1], "--ipc-scheme") == 0;
  if (argc != 2 && !ipc_scheme) {
    fprintf(stderr, "usage: %s [--ipc-scheme] URL\n", argv[0]);
    return 2;
  }
  const char *url = argv[argc - 1];
  gtk_init(&argc, &argv);
  g_unix_signal_add(SIGTERM, on_terminate, NULL);

  GtkWidget *window = gtk_window_new(GTK_WINDOW_TOPLEVEL);
  gtk_window_set_default_size(GTK_WINDOW(window), 1400, 900);
  g_signal_connect(window, "destroy", G_CALLBACK(gtk_main_quit), NULL);

  if (ipc_scheme) register_ipc_scheme(webkit_web_context_get_default());
  WebKitWebView *view = WEBKIT_WEB_VIEW(webkit_web_view_new());
  WebKitUserContentManager *manager = webkit_web_view_get_user_content_manager(view);
  g_signal_connect(manager, "script-message-with-reply-received::bare", G_CALLBACK(on_call),
                   NULL);
  webkit_user_content_manager_register_script_message_handler_with_reply(manager, "bare", NULL);

  gtk_container_add(GTK_CONTAINER(window), GTK_WIDGET(view));
  gtk_widget_show_all(window);
  webkit_web_view_load_uri(view, url);
  gtk_main();
  return 0;
}
