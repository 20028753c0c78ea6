// The "ipc" custom URL scheme, on which pages make channel requests. Answers may come from
// any thread; WebKit is only touched on the main thread.
#pragma once

#include <webkit2/webkit2.h>

#include <memory>

#include "platform/gtk/main_thread_queue.h"

namespace dovra::gtk {

class GtkWebWindow;

inline constexpr const char* kIpcScheme = "ipc";

// Registers the "ipc" scheme on `context` (secure and CORS-enabled); each request goes to
// the window whose web view made it.
void registerIpcScheme(WebKitWebContext* context, std::shared_ptr<MainThreadQueue> mainThread);

}  // namespace dovra::gtk
