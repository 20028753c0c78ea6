#include "platform/gtk/bridge_channel.h"

#include <gio/gunixfdlist.h>

#include <cstdio>
#include <filesystem>
#include <memory>
#include <optional>
#include <string_view>
#include <system_error>
#include <unordered_map>
#include <utility>
#include <vector>

#include "platform/gtk/answer_once.h"
#include "platform/gtk/bridge_messages.h"
#include "platform/gtk/bridge_module_directory.h"
#include "platform/gtk/bridge_socket.h"
#include "platform/gtk/gobject_ref.h"
#include "platform/gtk/gtk_window.h"

namespace dovra::gtk {
namespace {

namespace messages = bridge_messages;
using bridge_messages::bytesOf;
using bridge_messages::bytesVariant;
using bridge_socket::Frame;
using bridge_socket::FrameKind;
using bridge_socket::FrameView;

constexpr const char* kViewDataKey = "dovra-bridge-channel";
// A view has one web process at a time, and briefly two or three while one replaces
// another: a view that asks for more connections than this loses its oldest.
constexpr size_t kMaxConnections = 4;
// Documents whose deliveries go on the connection their calls came on. Beyond this many,
// the oldest go the user-message way, which reaches the same document.
constexpr size_t kMaxRoutedDocuments = 256;

void replyToCall(WebKitUserMessage* message, std::string_view text) {
  webkit_user_message_send_reply(message,
                                 webkit_user_message_new(messages::kCall, bytesVariant(text)));
}
void replyNothing(WebKitUserMessage* message) { replyToCall(message, {}); }

// One call waiting for its answer: an empty reply (no answer at all) when none comes.
using PendingCall = AnswerOnce<WebKitUserMessage, std::string, replyToCall, replyNothing>;

// An answer or a notice for the document `documentToken` as a user message, which has no
// length limit; the bridge's half hands it to that document only if the page shows it.
void sendDeliveryMessage(WebKitWebView* view, bool answer, const std::string& documentToken,
                         std::string_view text) {
  const char* name = answer ? messages::kAnswer : messages::kNotice;
  GVariant* parameters = g_variant_new("(s@ay)", documentToken.c_str(), bytesVariant(text));
  webkit_web_view_send_message_to_page(view, webkit_user_message_new(name, parameters), nullptr,
                                       nullptr, nullptr);
}

// The bridge's connection with one web process (bridge_socket.h).
struct Connection {
  WebKitWebView* view = nullptr;  // owns the channel, which owns this
  std::unique_ptr<bridge_socket::FramedSocket> socket;
};

// A call that came on a connection, and its reply there.
struct SocketCall {
  std::weak_ptr<Connection> connection;
  uint32_t number = 0;
  std::string documentToken;
};
// A reply too long for a frame goes to the calling document as an answer (every reply the
// native side sends that long starts with the calls' numbers, as an answer does), and the
// empty reply, which settles nothing, ends the call's wait on the socket: the page's promises
// are settled once, by the answer, and in no other document.
void replyOnSocket(SocketCall* call, std::string_view text) {
  auto connection = call->connection.lock();
  if (!connection || !connection->socket) return;
  if (!bridge_socket::fits({}, text)) {
    sendDeliveryMessage(connection->view, true, call->documentToken, text);
    text = {};
  }
  connection->socket->send(FrameView{FrameKind::Reply, call->number, {}, text});
}
void replyNothingOnSocket(SocketCall* call) { replyOnSocket(call, {}); }
using PendingSocketCall = AnswerOnce<SocketCall, std::string, replyOnSocket, replyNothingOnSocket>;

struct Channel {
  std::shared_ptr<MainThreadQueue> mainThread;
  WebKitWebView* view = nullptr;  // owns this
  std::vector<std::shared_ptr<Connection>> connections;
  // Document token → the connection its calls come on, where its deliveries go too.
  std::unordered_map<std::string, std::weak_ptr<Connection>> documents;

  void forgetClosed() {
    std::erase_if(connections, [](const auto& c) { return !c->socket->isOpen(); });
    std::erase_if(documents, [](const auto& entry) {
      auto connection = entry.second.lock();
      return !connection || !connection->socket->isOpen();
    });
  }

  void route(const std::string& token, const std::weak_ptr<Connection>& connection) {
    if (token.empty()) return;
    if (documents.size() >= kMaxRoutedDocuments && !documents.contains(token)) {
      forgetClosed();
      if (documents.size() >= kMaxRoutedDocuments) documents.clear();
    }
    documents[token] = connection;
  }

  Connection* connectionOf(const std::string& token) {
    auto found = documents.find(token);
    if (found == documents.end()) return nullptr;
    auto connection = found->second.lock();
    return connection && connection->socket->isOpen() ? connection.get() : nullptr;
  }
};

void deliver(Channel& channel, platform::ScriptMessage message) {
  // Only the top document's bridge half sends.
  message.fromMainFrame = true;
  if (GtkWebWindow* window = GtkWebWindow::fromView(channel.view))
    window->deliverScriptMessage(std::move(message));
}

// A large call announced by its head: judged before the rest of it is sent, which a refused
// call never is.
void onHead(Channel& channel, const std::weak_ptr<Connection>& from, const Frame& frame) {
  channel.route(frame.token, from);
  auto connection = from.lock();
  if (!connection) return;
  GtkWebWindow* window = GtkWebWindow::fromView(channel.view);
  auto reply = window ? window->judgeCallHead(frame.text) : std::optional<std::string>("");
  if (reply) {
    connection->socket->send(FrameView{FrameKind::Reply, frame.number, {}, *reply});
  } else {
    connection->socket->send(FrameView{FrameKind::Go, frame.number, {}, {}});
  }
}

void onFrame(Channel& channel, const std::weak_ptr<Connection>& from, Frame frame) {
  if (frame.kind == FrameKind::Head) return onHead(channel, from, frame);
  bool call = frame.kind == FrameKind::Call;
  if (!call && frame.kind != FrameKind::Post) return;  // the other kinds are ours to send
  platform::ScriptMessage delivered;
  delivered.body = std::move(frame.text);
  if (call) {
    channel.route(frame.token, from);
    auto pending = std::make_shared<PendingSocketCall>(
        std::make_shared<SocketCall>(SocketCall{from, frame.number, frame.token}),
        channel.mainThread);
    delivered.reply = [pending](std::string answer) { pending->answer(std::move(answer)); };
  }
  deliver(channel, std::move(delivered));
}

// A web process of this view asks for its connection: one end of a new socket pair goes
// back in the reply, the other stays here.
void connectWebProcess(Channel& channel, WebKitUserMessage* message) {
  channel.forgetClosed();
  int ends[2];
  if (!bridge_socket::makeSocketPair(ends)) {
    webkit_user_message_send_reply(message, webkit_user_message_new(messages::kConnect, nullptr));
    return;
  }
  if (channel.connections.size() >= kMaxConnections)
    channel.connections.erase(channel.connections.begin());
  auto connection = std::make_shared<Connection>();
  connection->view = channel.view;
  std::weak_ptr<Connection> weak = connection;
  connection->socket = std::make_unique<bridge_socket::FramedSocket>(
      ends[0], [&channel, weak](Frame frame) { onFrame(channel, weak, std::move(frame)); }, [] {});
  channel.connections.push_back(std::move(connection));
  // The list takes the other end.
  auto handed = GObjectRef<GUnixFDList>::adopt(g_unix_fd_list_new_from_array(&ends[1], 1));
  webkit_user_message_send_reply(
      message, webkit_user_message_new_with_fd_list(messages::kConnect, g_variant_new_handle(0),
                                                    handed.get()));
}

gboolean onUserMessage(WebKitWebView*, WebKitUserMessage* message, gpointer data) {
  auto& channel = *static_cast<Channel*>(data);
  std::string_view name = webkit_user_message_get_name(message);
  if (name == messages::kConnect) {
    connectWebProcess(channel, message);
    return TRUE;
  }
  bool call = name == messages::kCall;
  if (!call && name != messages::kPost) return FALSE;
  platform::ScriptMessage delivered;
  delivered.body = std::string(bytesOf(webkit_user_message_get_parameters(message)));
  if (call) {
    auto pending = std::make_shared<PendingCall>(message, channel.mainThread);
    delivered.reply = [pending](std::string answer) { pending->answer(std::move(answer)); };
  }
  deliver(channel, std::move(delivered));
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
  auto* channel = new Channel{std::move(mainThread), view, {}, {}};
  g_object_set_data_full(G_OBJECT(view), kViewDataKey, channel,
                         [](gpointer data) { delete static_cast<Channel*>(data); });
  g_signal_connect(view, "user-message-received", G_CALLBACK(onUserMessage), channel);
}

void sendToBridge(WebKitWebView* view, platform::BridgeDelivery kind,
                  const std::string& documentToken, std::string_view text) {
  bool answer = kind == platform::BridgeDelivery::Answer;
  // The way the document's calls came, so that it arrives after their replies.
  auto* channel = static_cast<Channel*>(g_object_get_data(G_OBJECT(view), kViewDataKey));
  Connection* connection = channel ? channel->connectionOf(documentToken) : nullptr;
  // The socket refuses a frame too long for it: that goes as a user message.
  if (connection && connection->socket->send(FrameView{
                        answer ? FrameKind::Answer : FrameKind::Notice, 0, documentToken, text}))
    return;
  sendDeliveryMessage(view, answer, documentToken, text);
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
