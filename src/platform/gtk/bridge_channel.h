// The UI process's end of the bridge. WebKit loads the bridge's half into every web
// process (web_extension/bridge_extension.cpp); it sends the top document's calls here as
// user messages, and answers and events go back the same way. Answers may come from any
// thread; WebKit is only touched on the main thread.
#pragma once

#include <webkit2/webkit2.h>

#include <functional>
#include <memory>
#include <string>

#include "platform/gtk/main_thread_queue.h"
#include "platform/platform.h"

namespace dovra::gtk {

class GtkWebWindow;

// Points `context` at the bridge's web-process module and hands it `key` in every web
// process the context starts. Call before the context's first web view is made. Logs, and
// leaves pages without a bridge, when the module cannot be found.
void useBridgeExtension(WebKitWebContext* context, const std::string& key);

// Delivers the calls and posts of the pages in `view` to the window that shows them.
void connectBridge(WebKitWebView* view, std::shared_ptr<MainThreadQueue> mainThread);

// Hands `text` to the bridge's half of the top document `documentToken` in `view`.
void sendToBridge(WebKitWebView* view, platform::BridgeDelivery kind,
                  const std::string& documentToken, std::string_view text);

// Has the bridge's half of the top document `view` shows replace its location with `target`
// if that document's URL is an http(s) one of the origin `origin`; `done` says whether it
// did (false also when the web process could not be asked). Main thread.
void replaceLocationThroughBridge(WebKitWebView* view, const std::string& origin,
                                  const std::string& target,
                                  std::function<void(bool replaced)> done);

}  // namespace dovra::gtk
