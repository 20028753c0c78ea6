// The bridge's half inside the web process. WebKit loads this module into every web
// process of dovra's windows, and the UI process hands it the per-launch key at start.
//
// The top document of each page gets one function, `__dovraNativeBridge`, which the page's
// transport (transport.js) takes and removes at document start, before any script of the
// page runs: called with the transport's two receivers (answers, notices), it returns the
// function that sends. Every call leaves here stamped with what no script can read or
// forge: the key, which never enters JavaScript, this document's token, and this
// document's URL, read from its own `location`. So a call is judged by the document that
// really made it; frames get no function at all.
//
// A document connects once. Only the document the page shows now is served: the calls of
// a document that has been replaced are dropped, and answers or notices for it wait for
// nobody; a document brought back from the back-forward cache is served again. Nothing here
// keeps a document's script objects alive.
#include <gio/gunixfdlist.h>
#include <unistd.h>
#include <webkit2/webkit-web-extension.h>

#include <cstdint>
#include <memory>
#include <optional>
#include <string>
#include <string_view>
#include <unordered_map>
#include <vector>

#include "os/secure_random.h"
#include "platform/gtk/bridge_messages.h"
#include "platform/gtk/bridge_socket.h"
#include "platform/gtk/glib_ptr.h"
#include "platform/gtk/gobject_ref.h"

namespace dovra::gtk {
namespace {

namespace messages = bridge_messages;
using bridge_messages::bytesOf;
using bridge_messages::bytesVariant;

struct Extension {
  std::string key;
};

struct PageBridge;

// One top document: its token and, once its transport connected, its two receivers.
struct DocumentBridge {
  std::weak_ptr<PageBridge> page;
  std::string token;
  GObjectRef<JSCWeakValue> onAnswer;
  GObjectRef<JSCWeakValue> onNotice;
};

// A call sent, waiting for its reply: the document that made it and its callback and error
// numbers (empty for a bundle, whose reply carries every number).
struct PendingCall {
  std::weak_ptr<DocumentBridge> document;
  std::string ids;
};

// How this page's calls travel: the first one asks the UI process for the bridge's own
// connection (asked then, not when the page is made: a page made for a navigation that
// swaps processes can send the UI process nothing before it is shown); it and the calls
// after it are held until the answer, then go on that connection, or as user messages when
// there is none.
enum class Route { NotAsked, Connecting, Socket, UserMessages };

struct PageBridge {
  const Extension* extension = nullptr;
  WebKitWebPage* page = nullptr;  // owns this
  // The top frame whose documents these are, and its documents by token.
  GObjectRef<WebKitFrame> mainFrame;
  std::unordered_map<std::string, std::weak_ptr<DocumentBridge>> documents;

  Route route = Route::NotAsked;
  std::unique_ptr<bridge_socket::FramedSocket> socket;
  uint32_t lastCall = 0;
  std::unordered_map<uint32_t, PendingCall> pending;  // by call number
  // Large calls whose head went first, held back until the UI process asks for them.
  std::unordered_map<uint32_t, bridge_socket::Frame> heldBack;
  // What was sent while connecting, in order (the frame's number names its pending call).
  std::vector<bridge_socket::Frame> held;
};

constexpr const char* kPageDataKey = "dovra-bridge";

std::shared_ptr<PageBridge>* pageBridgeOf(WebKitWebPage* page) {
  return static_cast<std::shared_ptr<PageBridge>*>(g_object_get_data(G_OBJECT(page), kPageDataKey));
}

// 128 random bits in hexadecimal; empty when the system has no randomness to give.
std::string randomToken() {
  uint8_t bytes[16];
  if (!fillSecureRandom(bytes)) return {};
  static constexpr char kDigits[] = "0123456789abcdef";
  std::string token;
  for (unsigned char byte : bytes) {
    token += kDigits[byte >> 4];
    token += kDigits[byte & 15];
  }
  return token;
}

std::string toString(JSCValue* value) { return takeString(jsc_value_to_string(value)); }

// A connected document the page shows now: its page, and its answer receiver (whose
// context is the document's own). Null for a document that is gone or not shown.
struct Served {
  std::shared_ptr<PageBridge> page;
  GObjectRef<JSCValue> onAnswer;
};
Served served(const DocumentBridge& document) {
  auto page = document.page.lock();
  if (!page || !document.onAnswer) return {};
  auto onAnswer = GObjectRef<JSCValue>::adopt(jsc_weak_value_get_value(document.onAnswer.get()));
  if (!onAnswer) return {};
  if (!page->mainFrame) return {};
  auto shown = GObjectRef<JSCContext>::adopt(webkit_frame_get_js_context_for_script_world(
      page->mainFrame.get(), webkit_script_world_get_default()));
  if (shown.get() != jsc_value_get_context(onAnswer.get())) return {};
  return {std::move(page), std::move(onAnswer)};
}

// Hands `text` to a receiver of a document. Whatever the page's code throws stays with the
// page.
void hand(JSCValue* receiver, std::string_view text) {
  if (!receiver) return;
  JSCContext* context = jsc_value_get_context(receiver);
  GBytesRef bytes(g_bytes_new(text.data(), text.size()));
  auto value = GObjectRef<JSCValue>::adopt(jsc_value_new_string_from_bytes(context, bytes.get()));
  auto result = GObjectRef<JSCValue>::adopt(
      jsc_value_function_call(receiver, JSC_TYPE_VALUE, value.get(), G_TYPE_NONE));
  jsc_context_clear_exception(context);
}

// The document's URL as it sees it: `location` and its `href` cannot be replaced by page
// script.
std::string documentUrl(JSCContext* context) {
  auto global = GObjectRef<JSCValue>::adopt(jsc_context_get_global_object(context));
  auto location =
      GObjectRef<JSCValue>::adopt(jsc_value_object_get_property(global.get(), "location"));
  auto href = GObjectRef<JSCValue>::adopt(jsc_value_object_get_property(location.get(), "href"));
  jsc_context_clear_exception(context);
  return toString(href.get());
}

// The callback and error numbers: the first two lines of the page's part of a call.
std::string idsOf(std::string_view call) {
  auto first = call.find('\n');
  auto second = first == std::string_view::npos ? first : call.find('\n', first + 1);
  return std::string(call.substr(0, second));
}

// The reply to a call, to the document that made it if the page still shows it.
void settle(const PendingCall& pending, std::string_view text) {
  auto document = pending.document.lock();
  if (!document || text.empty()) return;  // empty: the native side's way of not answering
  auto shown = served(*document);
  if (!shown.page) return;
  // A reply starts with the calls' numbers, unless a single call could not be read.
  if (text[0] >= '0' && text[0] <= '9') {
    hand(shown.onAnswer.get(), text);
  } else if (!pending.ids.empty()) {
    hand(shown.onAnswer.get(), pending.ids + '\n' + std::string(text));
  }
}

void onCallReply(GObject* source, GAsyncResult* result, gpointer data) {
  std::unique_ptr<PendingCall> pending(static_cast<PendingCall*>(data));
  auto reply = GObjectRef<WebKitUserMessage>::adopt(
      webkit_web_page_send_message_to_view_finish(WEBKIT_WEB_PAGE(source), result, nullptr));
  if (reply) settle(*pending, bytesOf(webkit_user_message_get_parameters(reply.get())));
}

// An answer or a notice from the UI process for the document with `token`, if it is shown.
void deliver(const PageBridge& bridge, bool answer, const std::string& token,
             std::string_view text) {
  auto found = bridge.documents.find(token);
  auto document = found == bridge.documents.end() ? nullptr : found->second.lock();
  if (!document) return;
  auto shown = served(*document);
  if (!shown.page) return;
  if (answer) {
    hand(shown.onAnswer.get(), text);
    return;
  }
  auto onNotice = GObjectRef<JSCValue>::adopt(jsc_weak_value_get_value(document->onNotice.get()));
  hand(onNotice.get(), text);
}

void onConnectReply(GObject* source, GAsyncResult* result, gpointer data);

// The call with `number`, no longer waiting once taken; nothing if it is not waiting.
std::optional<PendingCall> takePending(PageBridge& bridge, uint32_t number) {
  auto found = bridge.pending.find(number);
  if (found == bridge.pending.end()) return std::nullopt;
  PendingCall pending = std::move(found->second);
  bridge.pending.erase(found);
  return pending;
}

// A call larger than this goes in two steps: its head first, which the UI process judges, and
// the rest only once it is allowed. A refused call never leaves the web process whole, so a
// page's large calls cost the UI process nothing unless it may make them.
constexpr size_t kHeadFirstBytes = size_t{64} << 10;

// A call's head: the first seven lines of its wire text (key, route, the document's token and
// URL, the callback numbers, the command name), newline included; at most kHeadFirstBytes.
std::string_view headOf(std::string_view wire) {
  size_t end = 0;
  for (int line = 0; line < 7; ++line) {
    end = wire.find('\n', end);
    if (end == std::string_view::npos || end >= kHeadFirstBytes)
      return wire.substr(0, kHeadFirstBytes);
    ++end;
  }
  return wire.substr(0, end);
}

bool isBundle(std::string_view wire) {
  auto keyEnd = wire.find('\n');
  return keyEnd != std::string_view::npos && wire.substr(keyEnd + 1, 2) == "b\n";
}

// Sends a frame the way this page's calls go now; a large call by its head first, unless
// the UI process already asked for the whole of it.
void sendToView(PageBridge& bridge, bridge_socket::Frame frame, bool headFirst = true) {
  bool call = frame.kind == bridge_socket::FrameKind::Call;
  if (call && headFirst && bridge.route == Route::Socket && frame.text.size() > kHeadFirstBytes &&
      !isBundle(frame.text) &&
      bridge.socket->send(bridge_socket::FrameView{bridge_socket::FrameKind::Head, frame.number,
                                                   frame.token, headOf(frame.text)})) {
    uint32_t number = frame.number;
    bridge.heldBack.emplace(number, std::move(frame));
    return;
  }
  if (bridge.route == Route::Socket && bridge.socket->send(frame)) return;
  if (bridge.route == Route::NotAsked) {
    bridge.route = Route::Connecting;
    webkit_web_page_send_message_to_view(
        bridge.page, webkit_user_message_new(messages::kConnect, nullptr), nullptr, onConnectReply,
        new std::weak_ptr<PageBridge>(*pageBridgeOf(bridge.page)));
  }
  if (bridge.route == Route::Connecting) {
    bridge.held.push_back(std::move(frame));
    return;
  }
  std::unique_ptr<PendingCall> pending;
  if (call) {
    auto taken = takePending(bridge, frame.number);
    if (!taken) return;
    pending = std::make_unique<PendingCall>(std::move(*taken));
  }
  webkit_web_page_send_message_to_view(
      bridge.page,
      webkit_user_message_new(call ? messages::kCall : messages::kPost, bytesVariant(frame.text)),
      nullptr, call ? onCallReply : nullptr, pending.release());
}

void onFrame(PageBridge& bridge, bridge_socket::Frame frame) {
  using bridge_socket::FrameKind;
  if (frame.kind == FrameKind::Go) {
    auto held = bridge.heldBack.find(frame.number);
    if (held == bridge.heldBack.end()) return;
    auto whole = std::move(held->second);
    bridge.heldBack.erase(held);
    sendToView(bridge, std::move(whole), false);
  } else if (frame.kind == FrameKind::Reply) {
    bridge.heldBack.erase(frame.number);  // refused by its head, when it was held back
    if (auto pending = takePending(bridge, frame.number)) settle(*pending, frame.text);
  } else if (frame.kind == FrameKind::Answer || frame.kind == FrameKind::Notice) {
    deliver(bridge, frame.kind == FrameKind::Answer, frame.token, frame.text);
  }
}

// The UI process's answer to the request for a connection: the socket, or none.
void onConnectReply(GObject* source, GAsyncResult* result, gpointer data) {
  std::unique_ptr<std::weak_ptr<PageBridge>> weak(static_cast<std::weak_ptr<PageBridge>*>(data));
  auto reply = GObjectRef<WebKitUserMessage>::adopt(
      webkit_web_page_send_message_to_view_finish(WEBKIT_WEB_PAGE(source), result, nullptr));
  auto bridge = weak->lock();
  if (!bridge) return;
  int fd = -1;
  GUnixFDList* fds = reply ? webkit_user_message_get_fd_list(reply.get()) : nullptr;
  if (fds && g_unix_fd_list_get_length(fds) == 1) fd = g_unix_fd_list_get(fds, 0, nullptr);
  if (fd >= 0 && bridge_socket::prepareReceived(fd)) {
    PageBridge* raw = bridge.get();
    bridge->socket = std::make_unique<bridge_socket::FramedSocket>(
        fd, [raw](bridge_socket::Frame frame) { onFrame(*raw, std::move(frame)); },
        [raw] {
          // The UI process has gone, or this connection with it: the calls still waiting
          // get no answer, later ones go as user messages.
          raw->route = Route::UserMessages;
          raw->pending.clear();
          raw->heldBack.clear();
        });
    bridge->route = Route::Socket;
  } else {
    if (fd >= 0) close(fd);
    bridge->route = Route::UserMessages;
  }
  auto held = std::move(bridge->held);
  for (auto& frame : held) sendToView(*bridge, std::move(frame));
}

// What the page's half sends.
enum class Sending : int32_t { Call = 0, Post = 1, Bundle = 2 };

// send(text, kind): a call of this document (its page part), a bundle of calls (their
// number, then their parts), or what the page posted through `window.ipc`, passed on as it
// is.
void send(JSCValue* textValue, JSCValue* kindValue, gpointer data) {
  const auto& document = *static_cast<std::shared_ptr<DocumentBridge>*>(data);
  auto shown = served(*document);
  if (!shown.page || !jsc_value_is_string(textValue)) return;
  std::string text = toString(textValue);
  auto kind = static_cast<Sending>(jsc_value_to_int32(kindValue));
  PageBridge& bridge = *shown.page;
  if (kind == Sending::Post) {
    sendToView(bridge, {bridge_socket::FrameKind::Post, 0, {}, std::move(text)});
    return;
  }
  std::string wire = bridge.extension->key;
  wire += kind == Sending::Bundle ? "\nb\n" : "\np\n";
  wire += document->token;
  wire += '\n';
  wire += documentUrl(jsc_value_get_context(shown.onAnswer.get()));
  wire += '\n';
  wire += text;
  uint32_t number = ++bridge.lastCall;
  bridge.pending.emplace(
      number, PendingCall{document, kind == Sending::Bundle ? std::string() : idsOf(text)});
  sendToView(bridge, {bridge_socket::FrameKind::Call, number, document->token, std::move(wire)});
}

gpointer shareDocument(const std::shared_ptr<DocumentBridge>& document) {
  return new std::shared_ptr<DocumentBridge>(document);
}
void releaseDocument(gpointer data) { delete static_cast<std::shared_ptr<DocumentBridge>*>(data); }

// __dovraNativeBridge(onAnswer, onNotice): the document's sending function, once.
JSCValue* connect(JSCValue* onAnswer, JSCValue* onNotice, gpointer data) {
  const auto& document = *static_cast<std::shared_ptr<DocumentBridge>*>(data);
  JSCContext* context = jsc_context_get_current();
  if (document->onAnswer || !jsc_value_is_function(onAnswer) || !jsc_value_is_function(onNotice))
    return jsc_value_new_undefined(context);
  // Weak here: the sending function holds the receivers, and the transport holds it for as
  // long as the document lives.
  document->onAnswer = GObjectRef<JSCWeakValue>::adopt(jsc_weak_value_new(onAnswer));
  document->onNotice = GObjectRef<JSCWeakValue>::adopt(jsc_weak_value_new(onNotice));
  JSCValue* sender =
      jsc_value_new_function(context, nullptr, G_CALLBACK(send), shareDocument(document),
                             releaseDocument, G_TYPE_NONE, 2, JSC_TYPE_VALUE, JSC_TYPE_VALUE);
  jsc_value_object_define_property_data(sender, "answers", JSC_VALUE_PROPERTY_CONFIGURABLE,
                                        onAnswer);
  jsc_value_object_define_property_data(sender, "notices", JSC_VALUE_PROPERTY_CONFIGURABLE,
                                        onNotice);
  return sender;
}

// A new top document: a token of its own, and the connecting function on its window.
void onWindowObjectCleared(WebKitScriptWorld* world, WebKitWebPage* page, WebKitFrame* frame,
                           gpointer) {
  auto* owner = pageBridgeOf(page);
  if (!owner || !webkit_frame_is_main_frame(frame)) return;
  auto& bridge = *owner;
  auto document = std::make_shared<DocumentBridge>();
  document->page = bridge;
  document->token = randomToken();
  if (document->token.empty()) return;  // no function, no calls
  if (bridge->mainFrame.get() != frame) bridge->mainFrame = GObjectRef<WebKitFrame>::share(frame);
  std::erase_if(bridge->documents, [](const auto& entry) { return entry.second.expired(); });
  bridge->documents.emplace(document->token, document);
  auto context =
      GObjectRef<JSCContext>::adopt(webkit_frame_get_js_context_for_script_world(frame, world));
  auto function = GObjectRef<JSCValue>::adopt(
      jsc_value_new_function(context.get(), nullptr, G_CALLBACK(connect), shareDocument(document),
                             releaseDocument, JSC_TYPE_VALUE, 2, JSC_TYPE_VALUE, JSC_TYPE_VALUE));
  auto global = GObjectRef<JSCValue>::adopt(jsc_context_get_global_object(context.get()));
  jsc_value_object_define_property_data(global.get(), messages::kConnectFunction,
                                        JSC_VALUE_PROPERTY_CONFIGURABLE, function.get());
}

// A member of `location` as text; empty when it is not a string.
std::string locationPart(JSCValue* location, const char* name) {
  auto value = GObjectRef<JSCValue>::adopt(jsc_value_object_get_property(location, name));
  return jsc_value_is_string(value.get()) ? toString(value.get()) : std::string();
}

// The location of the top document shown now, replaced with `target` if that document is
// the front end's own: its URL an http(s) one of the origin `origin`. A document that only
// inherits that origin (a blob: URL, about:blank, about:srcdoc) is not. Whether it was
// replaced. Read and called on the document's own `location`, whose members no page script
// can replace.
bool replaceShownLocation(const PageBridge& bridge, std::string_view origin, const char* target) {
  WebKitFrame* frame = bridge.mainFrame.get();
  if (!frame) return false;
  auto context = GObjectRef<JSCContext>::adopt(
      webkit_frame_get_js_context_for_script_world(frame, webkit_script_world_get_default()));
  auto global = GObjectRef<JSCValue>::adopt(jsc_context_get_global_object(context.get()));
  auto location =
      GObjectRef<JSCValue>::adopt(jsc_value_object_get_property(global.get(), "location"));
  std::string protocol = locationPart(location.get(), "protocol");
  bool same = (protocol == "http:" || protocol == "https:") &&
              locationPart(location.get(), "origin") == origin;
  if (same) {
    auto result = GObjectRef<JSCValue>::adopt(jsc_value_object_invoke_method(
        location.get(), "replace", G_TYPE_STRING, target, G_TYPE_NONE));
    same = !jsc_context_get_exception(context.get());
  }
  jsc_context_clear_exception(context.get());
  return same;
}

void onReplaceLocation(const PageBridge* bridge, WebKitUserMessage* message) {
  GVariant* parameters = webkit_user_message_get_parameters(message);
  bool replaced = false;
  if (parameters && g_variant_is_of_type(parameters, G_VARIANT_TYPE("(ss)"))) {
    const char* origin = nullptr;
    const char* target = nullptr;
    g_variant_get(parameters, "(&s&s)", &origin, &target);
    replaced = bridge && replaceShownLocation(*bridge, origin, target);
  }
  webkit_user_message_send_reply(message, webkit_user_message_new(messages::kReplaceLocation,
                                                                  g_variant_new_boolean(replaced)));
}

// Answers and notices from the UI process, for the document they name, if it is shown, and
// the sign-in return for the document shown now.
gboolean onUserMessage(WebKitWebPage* page, WebKitUserMessage* message, gpointer) {
  auto* owner = pageBridgeOf(page);
  std::string_view name = webkit_user_message_get_name(message);
  if (name == messages::kReplaceLocation) {
    onReplaceLocation(owner ? owner->get() : nullptr, message);
    return TRUE;
  }
  bool answer = name == messages::kAnswer;
  if (!owner || (!answer && name != messages::kNotice)) return FALSE;
  GVariant* parameters = webkit_user_message_get_parameters(message);
  if (!parameters || !g_variant_is_of_type(parameters, G_VARIANT_TYPE("(say)"))) return TRUE;
  const char* token = nullptr;
  GVariant* textOut = nullptr;
  g_variant_get(parameters, "(&s@ay)", &token, &textOut);
  GVariantRef text(textOut);
  deliver(**owner, answer, token, bytesOf(text.get()));
  return TRUE;
}

// A load of the page, of any of its frames or workers, about to leave the web process: one on
// the `ipc` scheme is cancelled here. That scheme carries nothing (the bridge has its own
// connection, and the UI process answers every request on it unread), but WebKit copies a
// request's whole body into the UI process before its scheme handler is asked, so a page
// could make the UI process take in any amount of data.
gboolean onSendRequest(WebKitWebPage*, WebKitURIRequest* request, WebKitURIResponse*, gpointer) {
  GCharPtr scheme(g_uri_parse_scheme(webkit_uri_request_get_uri(request)));
  return scheme && g_ascii_strcasecmp(scheme.get(), messages::kIpcScheme) == 0;
}

void onPageCreated(WebKitWebExtension*, WebKitWebPage* page, gpointer data) {
  auto bridge = std::make_shared<PageBridge>();
  bridge->extension = static_cast<const Extension*>(data);
  bridge->page = page;
  g_object_set_data_full(
      G_OBJECT(page), kPageDataKey, new std::shared_ptr<PageBridge>(std::move(bridge)),
      [](gpointer owner) { delete static_cast<std::shared_ptr<PageBridge>*>(owner); });
  g_signal_connect(page, "user-message-received", G_CALLBACK(onUserMessage), nullptr);
  g_signal_connect(page, "send-request", G_CALLBACK(onSendRequest), nullptr);
}

}  // namespace
}  // namespace dovra::gtk

extern "C" G_MODULE_EXPORT void webkit_web_extension_initialize_with_user_data(
    WebKitWebExtension* extension, GVariant* data) {
  using namespace dovra::gtk;
  // Without the key there is no bridge: no page gets a function.
  if (!data || !g_variant_is_of_type(data, G_VARIANT_TYPE_STRING)) return;
  auto* state = new Extension{g_variant_get_string(data, nullptr)};
  // The state lives as long as the extension, which is as long as the web process.
  g_object_set_data_full(G_OBJECT(extension), kPageDataKey, state,
                         [](gpointer owned) { delete static_cast<Extension*>(owned); });
  g_signal_connect(extension, "page-created", G_CALLBACK(onPageCreated), state);
  g_signal_connect(webkit_script_world_get_default(), "window-object-cleared",
                   G_CALLBACK(onWindowObjectCleared), nullptr);
}
