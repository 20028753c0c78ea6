/*
 * Turns each request on the scheme into a platform::SchemeRequest, hands it to the window whose
 * web view made it, and turns the answer back into a WebKit response. The respond callback given
 * to the window holds a PendingRequest built with the main-thread queue, which ends in
 * finishWithResponse or finishUnanswered. A request that belongs to no window is failed at once
 * and never becomes pending.
 */
#include "platform/gtk/ipc_handlers.h"

#include <gio/gio.h>
#include <libsoup/soup.h>

#include <string>
#include <utility>

#include "platform/gtk/answer_once.h"
#include "platform/gtk/glib_ptr.h"
#include "platform/gtk/gobject_ref.h"
#include "platform/gtk/gtk_window.h"

namespace dovra::gtk {
namespace {

void finishWithResponse(WebKitURISchemeRequest* request, const platform::SchemeResponse& response) {
  // g_bytes_new copies the body, so the stream can be read after `response` is gone.
  GBytesRef bytes(g_bytes_new(response.body.data(), response.body.size()));
  auto stream = GObjectRef<GInputStream>::adopt(g_memory_input_stream_new_from_bytes(bytes.get()));
  auto reply = GObjectRef<WebKitURISchemeResponse>::adopt(
      webkit_uri_scheme_response_new(stream.get(), static_cast<gint64>(response.body.size())));
  webkit_uri_scheme_response_set_status(reply.get(), static_cast<guint>(response.status), nullptr);
  webkit_uri_scheme_response_set_content_type(reply.get(), response.contentType.c_str());
  SoupMessageHeaders* headers = soup_message_headers_new(SOUP_MESSAGE_HEADERS_RESPONSE);
  // Appending, unlike replacing, keeps headers that share a name: two Set-Cookie entries stay two.
  for (const auto& [name, value] : response.headers)
    soup_message_headers_append(headers, name.c_str(), value.c_str());
  webkit_uri_scheme_response_set_http_headers(reply.get(), headers);  // takes the headers
  webkit_uri_scheme_request_finish_with_response(request, reply.get());
}

void finishWithError(WebKitURISchemeRequest* request, const char* message) {
  GErrorPtr error(g_error_new_literal(G_IO_ERROR, G_IO_ERROR_FAILED, message));
  webkit_uri_scheme_request_finish_error(request, error.get());
}

void finishUnanswered(WebKitURISchemeRequest* request) {
  finishWithError(request, "the request was not answered");
}

// One scheme request waiting for its answer: finished with an error when none comes.
using PendingRequest = AnswerOnce<WebKitURISchemeRequest, platform::SchemeResponse,
                                  finishWithResponse, finishUnanswered>;

struct SchemeRegistration {
  std::shared_ptr<MainThreadQueue> mainThread;
};

void onSchemeRequest(WebKitURISchemeRequest* request, gpointer data) {
  auto* registration = static_cast<SchemeRegistration*>(data);
  WebKitWebView* view = webkit_uri_scheme_request_get_web_view(request);
  // The view can be null, so it is checked before the window lookup; either one missing ends in
  // the error below.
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
          // Repeated header names stay separate entries, in the order they are visited.
          static_cast<decltype(out.headers)*>(list)->emplace_back(name, value);
        },
        &out.headers);
  }
  // Shared because std::function needs a copyable callable: every copy of `respond` refers to the
  // same pending request, and it lives until the last copy is gone.
  auto pending = std::make_shared<PendingRequest>(request, registration->mainThread);
  out.respond = [pending](platform::SchemeResponse response) {
    pending->answer(std::move(response));
  };
  window->deliverSchemeRequest(std::move(out));
}

}  // namespace

void registerIpcScheme(WebKitWebContext* context, std::shared_ptr<MainThreadQueue> mainThread) {
  // The context owns the registration and deletes it through the destroy callback, so the queue it
  // shares stays alive as long as requests can arrive.
  webkit_web_context_register_uri_scheme(
      context, kIpcScheme, onSchemeRequest, new SchemeRegistration{std::move(mainThread)},
      [](gpointer data) { delete static_cast<SchemeRegistration*>(data); });
  WebKitSecurityManager* security = webkit_web_context_get_security_manager(context);
  webkit_security_manager_register_uri_scheme_as_secure(security, kIpcScheme);
  webkit_security_manager_register_uri_scheme_as_cors_enabled(security, kIpcScheme);
}

}  // namespace dovra::gtk
