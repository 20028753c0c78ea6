// The "ipc" custom URL scheme, whose pages count as the shell's own; its requests are
// answered unread (and the bridge's web-process module lets none leave the web process).
// Answers may come from any thread; WebKit is only touched on the main thread.
#pragma once

#include <webkit2/webkit2.h>

#include <memory>

#include "platform/gtk/bridge_messages.h"
#include "platform/gtk/main_thread_queue.h"

namespace dovra::gtk {

class GtkWebWindow;

using bridge_messages::kIpcScheme;

// Registers the "ipc" scheme on `context` (secure and CORS-enabled); each request goes to
// the window whose web view made it.
void registerIpcScheme(WebKitWebContext* context, std::shared_ptr<MainThreadQueue> mainThread);

}  // namespace dovra::gtk
