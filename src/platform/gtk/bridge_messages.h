// The messages between the UI process and the bridge's half in the web process
// (web_extension/bridge_extension.cpp), and where WebKit finds that half.
#pragma once

#include <glib.h>

#include <string_view>

namespace dovra::gtk::bridge_messages {

// Web process → UI, answered with a reply of the same name: one call, as the wire text
// the command dispatcher reads (key, route, document token and URL, the page's part).
// Parameters and reply: "ay" (the text as bytes; an empty reply is no answer).
inline constexpr const char* kCall = "dovra:call";
// Web process → UI, not answered: what the page posted through `window.ipc`, as it is.
inline constexpr const char* kPost = "dovra:post";
// UI → web process: for the document with this token, an answer that came after its
// call's reply ("<callback>\n<error>\n<answer>"), or a notice for its bridge script (an
// event, a listener, a channel message). Parameters: "(say)" (token, text).
inline constexpr const char* kAnswer = "dovra:answer";
inline constexpr const char* kNotice = "dovra:notice";
// UI → web process, answered with a reply of the same name: replace the location of the
// top document shown now with the target, if that document's URL is an http(s) one of this
// origin.
// Parameters: "(ss)" (origin, target); reply: "b" (whether it was handed over).
inline constexpr const char* kReplaceLocation = "dovra:replace-location";

// Web process → UI, answered with a reply of the same name: the bridge's own connection for
// this web process's page (bridge_socket.h). Parameters: none; reply: "h" (the socket, the
// reply's descriptor 0) or nothing when none could be made (calls then go as user messages).
inline constexpr const char* kConnect = "dovra:connect";

// The custom URL scheme whose pages count as the shell's own. It carries no calls: the UI
// process answers its requests unread, and the bridge's half lets none leave the web process.
inline constexpr const char* kIpcScheme = "ipc";

// The name of the function the bridge's half gives the top document.
inline constexpr const char* kConnectFunction = "__dovraNativeBridge";

// Texts travel as bytes ("ay"): a call or an answer need not be valid UTF-8.
inline GVariant* bytesVariant(std::string_view text) {
  return g_variant_new_fixed_array(G_VARIANT_TYPE_BYTE, text.data(), text.size(), 1);
}
// The bytes of an "ay" value (empty for anything else), valid as long as the value.
inline std::string_view bytesOf(GVariant* variant) {
  if (!variant || !g_variant_is_of_type(variant, G_VARIANT_TYPE_BYTESTRING)) return {};
  gsize size = 0;
  const void* data = g_variant_get_fixed_array(variant, &size, 1);
  return {static_cast<const char*>(data), size};
}

}  // namespace dovra::gtk::bridge_messages
