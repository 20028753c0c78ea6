#include "platform/gtk/bridge_channel.h"

#include <cstdio>
#include <filesystem>
#include <memory>
#include <optional>
#include <string_view>
#include <system_error>
#include <utility>

#include "platform/gtk/answer_once.h"
#include "platform/gtk/bridge_messages.h"
#include "platform/gtk/bridge_module_directory.h"
#include "platform/gtk/gobject_ref.h"
#include "platform/gtk/gtk_window.h"

namespace dovra::gtk {
namespace {

namespace messages = bridge_messages;
using bridge_messages::bytesOf;
using bridge_messages::bytesVariant;

constexpr const char* kViewDataKey = "dovra-bridge-channel";

void replyToCall(WebKitUserMessage* message, std::string_view text) {
  webkit_user_message_send_reply(message,
                                 webkit_user_message_new(messages::kCall, bytesVariant(text)));
}
void replyNothing(WebKitUserMessage* message) { replyToCall(message, {}); }

// One call waiting for its answer: an empty reply (no answer at all) when none comes.
using PendingCall = AnswerOnce<WebKitUserMessage, std::string, replyToCall, replyNothing>;

struct Channel {
  std::shared_ptr<MainThreadQueue> mainThread;
};

gboolean onUserMessage(WebKitWebView* view, WebKitUserMessage* message, gpointer data) {
  auto* channel = static_cast<Channel*>(data);
  std::string_view name = webkit_user_message_get_name(message);
  bool call = name == messages::kCall;
  if (!call && name != messages::kPost) return FALSE;
  platform::ScriptMessage delivered;
  delivered.body = std::string(bytesOf(webkit_user_message_get_parameters(message)));
  // Only the top document's bridge half sends.
  delivered.fromMainFrame = true;
  if (call) {
    auto pending = std::make_shared<PendingCall>(message, channel->mainThread);
    delivered.reply = [pending](std::string answer) { pending->answer(std::move(answer)); };
  }
  if (GtkWebWindow* window = GtkWebWindow::fromView(view))
    window->deliverScriptMessage(std::move(delivered));
  return TRUE;
}

}  // namespace

void useBridgeExtension(WebKitWebContext* context, const std::string& key) {
  auto directory = runningBridgeModuleDirectory();
  if (!directory) {
    std::fprintf(stderr,
                 "dovra: the bridge's web process module %s was not found; pages can make no "
                 "native calls\n",
                 kBridgeModuleFile);
    return;
  }
  webkit_web_context_set_web_extensions_directory(context, directory->c_str());
  webkit_web_context_set_web_extensions_initialization_user_data(context,
                                                                 g_variant_new_string(key.c_str()));
}

void connectBridge(WebKitWebView* view, std::shared_ptr<MainThreadQueue> mainThread) {
  auto* channel = new Channel{std::move(mainThread)};
  g_object_set_data_full(G_OBJECT(view), kViewDataKey, channel,
                         [](gpointer data) { delete static_cast<Channel*>(data); });
  g_signal_connect(view, "user-message-received", G_CALLBACK(onUserMessage), channel);
}

void sendToBridge(WebKitWebView* view, platform::BridgeDelivery kind,
                  const std::string& documentToken, std::string_view text) {
  const char* name =
      kind == platform::BridgeDelivery::Answer ? messages::kAnswer : messages::kNotice;
  GVariant* parameters = g_variant_new("(s@ay)", documentToken.c_str(), bytesVariant(text));
  webkit_web_view_send_message_to_page(view, webkit_user_message_new(name, parameters), nullptr,
                                       nullptr, nullptr);
}

namespace {

void onReplaceLocationReply(GObject* source, GAsyncResult* result, gpointer data) {
  std::unique_ptr<std::function<void(bool)>> done(static_cast<std::function<void(bool)>*>(data));
  auto reply = GObjectRef<WebKitUserMessage>::adopt(
      webkit_web_view_send_message_to_page_finish(WEBKIT_WEB_VIEW(source), result, nullptr));
  GVariant* parameters = reply ? webkit_user_message_get_parameters(reply.get()) : nullptr;
  bool replaced = parameters && g_variant_is_of_type(parameters, G_VARIANT_TYPE_BOOLEAN) &&
                  g_variant_get_boolean(parameters);
  if (*done) (*done)(replaced);
}

}  // namespace

void replaceLocationThroughBridge(WebKitWebView* view, const std::string& origin,
                                  const std::string& target,
                                  std::function<void(bool replaced)> done) {
  GVariant* parameters = g_variant_new("(ss)", origin.c_str(), target.c_str());
  webkit_web_view_send_message_to_page(
      view, webkit_user_message_new(messages::kReplaceLocation, parameters), nullptr,
      onReplaceLocationReply, new std::function<void(bool)>(std::move(done)));
}

}  // namespace dovra::gtk
