// The ways pages reach the native side: the "ipc" custom URL scheme and the script
// message handlers "ipc_reply" (answers the caller's promise) and "ipc" (fire and forget).
// The handlers are registered in the bridge's own script world only, so neither the
// page's scripts nor any frame can post to them. Answers may come from any thread;
// WebKit is only touched on the main thread.
#pragma once

#include <webkit2/webkit2.h>

#include <memory>

#include "platform/gtk/main_thread_queue.h"

namespace dovra::gtk {

class GtkWebWindow;

inline constexpr const char* kIpcScheme = "ipc";
inline constexpr const char* kMessageHandler = "ipc";
inline constexpr const char* kReplyMessageHandler = "ipc_reply";
// The bridge's private script world (see platform::ScriptWorld::Bridge).
inline constexpr const char* kBridgeWorld = "dovra-bridge";

// Registers the "ipc" scheme on `context` (secure and CORS-enabled); each request goes to
// the window whose web view made it.
void registerIpcScheme(WebKitWebContext* context, std::shared_ptr<MainThreadQueue> mainThread);

// Registers both message handlers on `manager`, in the bridge's world; messages go to
// `window`.
void registerMessageHandlers(WebKitUserContentManager* manager, GtkWebWindow* window,
                             std::shared_ptr<MainThreadQueue> mainThread);
// Stops delivering `manager`'s messages (its window is going away; WebKit may keep the
// manager a little longer).
void unregisterMessageHandlers(WebKitUserContentManager* manager);

}  // namespace dovra::gtk
