#include "platform/gtk/ipc_handlers.h"

#include <gio/gio.h>
#include <libsoup/soup.h>

#include <atomic>
#include <string>
#include <utility>

#include "platform/gtk/gtk_window.h"

namespace dovra::gtk {
namespace {

std::string readAll(GInputStream* stream) {
  std::string out;
  if (!stream) return out;
  char buffer[64 * 1024];
  for (;;) {
    gssize n = g_input_stream_read(stream, buffer, sizeof buffer, nullptr, nullptr);
    if (n <= 0) break;
    out.append(buffer, static_cast<size_t>(n));
  }
  return out;
}

void finishWithResponse(WebKitURISchemeRequest* request, const platform::SchemeResponse& response) {
  GBytes* bytes = g_bytes_new(response.body.data(), response.body.size());
  GInputStream* stream = g_memory_input_stream_new_from_bytes(bytes);
  WebKitURISchemeResponse* reply =
      webkit_uri_scheme_response_new(stream, static_cast<gint64>(response.body.size()));
  webkit_uri_scheme_response_set_status(reply, static_cast<guint>(response.status), nullptr);
  webkit_uri_scheme_response_set_content_type(reply, response.contentType.c_str());
  SoupMessageHeaders* headers = soup_message_headers_new(SOUP_MESSAGE_HEADERS_RESPONSE);
  for (const auto& [name, value] : response.headers)
    soup_message_headers_append(headers, name.c_str(), value.c_str());
  webkit_uri_scheme_response_set_http_headers(reply, headers);  // takes the headers
  webkit_uri_scheme_request_finish_with_response(request, reply);
  g_object_unref(reply);
  g_object_unref(stream);
  g_bytes_unref(bytes);
}

void finishWithError(WebKitURISchemeRequest* request, const char* message) {
  GError* error = g_error_new_literal(G_IO_ERROR, G_IO_ERROR_FAILED, message);
  webkit_uri_scheme_request_finish_error(request, error);
  g_error_free(error);
}

// One scheme request waiting for its answer. The request is finished exactly once: with
// the answer, or with an error when the answer never comes (the last handle goes away).
class PendingRequest {
 public:
  PendingRequest(WebKitURISchemeRequest* request, std::shared_ptr<MainThreadQueue> mainThread)
      : request_(WEBKIT_URI_SCHEME_REQUEST(g_object_ref(request))),
        mainThread_(std::move(mainThread)) {}
  ~PendingRequest() {
    mainThread_->runOnMain([request = request_, answered = answered_.load()] {
      if (!answered) finishWithError(request, "the request was not answered");
      g_object_unref(request);
    });
  }
  PendingRequest(const PendingRequest&) = delete;
  PendingRequest& operator=(const PendingRequest&) = delete;

  void answer(platform::SchemeResponse response) {
    if (answered_.exchange(true)) return;
    g_object_ref(request_);
    mainThread_->runOnMain([request = request_, response = std::move(response)] {
      finishWithResponse(request, response);
      g_object_unref(request);
    });
  }

 private:
  WebKitURISchemeRequest* request_;
  std::shared_ptr<MainThreadQueue> mainThread_;
  std::atomic<bool> answered_ = false;
};

// One message sent to the replying handler. Its promise is settled with the answer; a
// message nobody answers gets no answer of ours (the page's promise stays pending).
class PendingReply {
 public:
  PendingReply(WebKitScriptMessageReply* reply, JSCContext* context,
               std::shared_ptr<MainThreadQueue> mainThread)
      : reply_(webkit_script_message_reply_ref(reply)),
        context_(JSC_CONTEXT(g_object_ref(context))),
        mainThread_(std::move(mainThread)) {}
  ~PendingReply() {
    mainThread_->runOnMain([reply = reply_, context = context_] {
      webkit_script_message_reply_unref(reply);
      g_object_unref(context);
    });
  }
  PendingReply(const PendingReply&) = delete;
  PendingReply& operator=(const PendingReply&) = delete;

  void answer(std::string text) {
    if (answered_.exchange(true)) return;
    webkit_script_message_reply_ref(reply_);
    g_object_ref(context_);
    mainThread_->runOnMain([reply = reply_, context = context_, text = std::move(text)] {
      GBytes* bytes = g_bytes_new(text.data(), text.size());
      JSCValue* value = jsc_value_new_string_from_bytes(context, bytes);
      webkit_script_message_reply_return_value(reply, value);
      g_object_unref(value);
      g_bytes_unref(bytes);
      webkit_script_message_reply_unref(reply);
      g_object_unref(context);
    });
  }

 private:
  WebKitScriptMessageReply* reply_;
  JSCContext* context_;
  std::shared_ptr<MainThreadQueue> mainThread_;
  std::atomic<bool> answered_ = false;
};

struct SchemeRegistration {
  std::shared_ptr<MainThreadQueue> mainThread;
};

void onSchemeRequest(WebKitURISchemeRequest* request, gpointer data) {
  auto* registration = static_cast<SchemeRegistration*>(data);
  WebKitWebView* view = webkit_uri_scheme_request_get_web_view(request);
  GtkWebWindow* window = view ? GtkWebWindow::fromView(view) : nullptr;
  if (!window) {
    finishWithError(request, "no window for this request");
    return;
  }
  platform::SchemeRequest out;
  const char* method = webkit_uri_scheme_request_get_http_method(request);
  out.method = method ? method : "GET";
  out.url = webkit_uri_scheme_request_get_uri(request);
  if (SoupMessageHeaders* headers = webkit_uri_scheme_request_get_http_headers(request)) {
    soup_message_headers_foreach(
        headers,
        [](const char* name, const char* value, gpointer list) {
          static_cast<decltype(out.headers)*>(list)->emplace_back(name, value);
        },
        &out.headers);
  }
  GInputStream* body = webkit_uri_scheme_request_get_http_body(request);
  out.body = readAll(body);
  if (body) g_object_unref(body);
  auto pending = std::make_shared<PendingRequest>(request, registration->mainThread);
  out.respond = [pending](platform::SchemeResponse response) {
    pending->answer(std::move(response));
  };
  window->deliverSchemeRequest(std::move(out));
}

G_GNUC_BEGIN_IGNORE_DEPRECATIONS  // the 4.1 API hands plain messages over as WebKitJavascriptResult
    std::string
    messageText(WebKitJavascriptResult* result) {
  gchar* text = jsc_value_to_string(webkit_javascript_result_get_js_value(result));
  std::string out = text ? text : "";
  g_free(text);
  return out;
}
G_GNUC_END_IGNORE_DEPRECATIONS

struct HandlerContext {
  GtkWebWindow* window;
  std::shared_ptr<MainThreadQueue> mainThread;
};

void onMessage(WebKitUserContentManager*, WebKitJavascriptResult* result, gpointer data) {
  auto* context = static_cast<HandlerContext*>(data);
  platform::ScriptMessage message;
  message.body = messageText(result);
  context->window->deliverScriptMessage(std::move(message));
}

gboolean onMessageWithReply(WebKitUserContentManager*, JSCValue* value,
                            WebKitScriptMessageReply* reply, gpointer data) {
  auto* context = static_cast<HandlerContext*>(data);
  platform::ScriptMessage message;
  gchar* text = jsc_value_to_string(value);
  message.body = text ? text : "";
  g_free(text);
  auto pending =
      std::make_shared<PendingReply>(reply, jsc_value_get_context(value), context->mainThread);
  message.reply = [pending](std::string answer) { pending->answer(std::move(answer)); };
  context->window->deliverScriptMessage(std::move(message));
  return TRUE;
}

}  // namespace

void registerIpcScheme(WebKitWebContext* context, std::shared_ptr<MainThreadQueue> mainThread) {
  webkit_web_context_register_uri_scheme(
      context, kIpcScheme, onSchemeRequest, new SchemeRegistration{std::move(mainThread)},
      [](gpointer data) { delete static_cast<SchemeRegistration*>(data); });
  WebKitSecurityManager* security = webkit_web_context_get_security_manager(context);
  webkit_security_manager_register_uri_scheme_as_secure(security, kIpcScheme);
  webkit_security_manager_register_uri_scheme_as_cors_enabled(security, kIpcScheme);
}

constexpr const char* kHandlerContextKey = "dovra-ipc-handlers";

void registerMessageHandlers(WebKitUserContentManager* manager, GtkWebWindow* window,
                             std::shared_ptr<MainThreadQueue> mainThread) {
  auto* context = new HandlerContext{window, std::move(mainThread)};
  // The context lives as long as the content manager, or until unregistered.
  g_object_set_data_full(G_OBJECT(manager), kHandlerContextKey, context,
                         [](gpointer data) { delete static_cast<HandlerContext*>(data); });
  g_signal_connect(manager, "script-message-received::ipc", G_CALLBACK(onMessage), context);
  webkit_user_content_manager_register_script_message_handler_in_world(manager, kMessageHandler,
                                                                       kBridgeWorld);
  g_signal_connect(manager, "script-message-with-reply-received::ipc_reply",
                   G_CALLBACK(onMessageWithReply), context);
  webkit_user_content_manager_register_script_message_handler_with_reply(
      manager, kReplyMessageHandler, kBridgeWorld);
}

void unregisterMessageHandlers(WebKitUserContentManager* manager) {
  gpointer context = g_object_get_data(G_OBJECT(manager), kHandlerContextKey);
  if (!context) return;
  g_signal_handlers_disconnect_by_data(manager, context);
  g_object_set_data(G_OBJECT(manager), kHandlerContextKey, nullptr);  // frees the context
}

}  // namespace dovra::gtk
