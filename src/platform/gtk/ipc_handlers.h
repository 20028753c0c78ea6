// The two ways pages reach the native side: the "ipc" custom URL scheme and the script
// message handlers "ipc_reply" (answers the page's promise) and "ipc" (fire and forget).
// Answers may come from any thread; WebKit is only touched on the main thread.
#pragma once

#include <webkit2/webkit2.h>

#include <memory>

#include "platform/gtk/main_thread_queue.h"

namespace dovra::gtk {

class GtkWebWindow;

inline constexpr const char* kIpcScheme = "ipc";
inline constexpr const char* kMessageHandler = "ipc";
inline constexpr const char* kReplyMessageHandler = "ipc_reply";

// Registers the "ipc" scheme on `context` (secure and CORS-enabled); each request goes to
// the window whose web view made it.
void registerIpcScheme(WebKitWebContext* context, std::shared_ptr<MainThreadQueue> mainThread);

// Registers both message handlers on `manager`; messages go to `window`.
void registerMessageHandlers(WebKitUserContentManager* manager, GtkWebWindow* window,
                             std::shared_ptr<MainThreadQueue> mainThread);
// Stops delivering `manager`'s messages (its window is going away; WebKit may keep the
// manager a little longer).
void unregisterMessageHandlers(WebKitUserContentManager* manager);

}  // namespace dovra::gtk
