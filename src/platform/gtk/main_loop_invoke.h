// Runs a task on the default GLib main context: at once when called on the thread that
// owns it, otherwise from an idle source. For callers that hold no MainThreadQueue.
#pragma once

#include <glib.h>

#include <functional>
#include <utility>

namespace dovra::gtk {

inline void invokeOnMainLoop(std::function<void()> task) {
  auto* heapTask = new std::function<void()>(std::move(task));
  g_main_context_invoke_full(
      nullptr, G_PRIORITY_DEFAULT,
      [](gpointer data) -> gboolean {
        (*static_cast<std::function<void()>*>(data))();
        return G_SOURCE_REMOVE;
      },
      heapTask, [](gpointer data) { delete static_cast<std::function<void()>*>(data); });
}

}  // namespace dovra::gtk
