/*
 * Switches the window named by the call's own label between maximized and restored, and rejects
 * the call if that window is not found.
 */
#include "builtin/toggle_maximize.h"

#include "kernel/app.h"

namespace dovra {

Command makeToggleMaximizeCommand() {
  return mainCommand([](Invocation& call) {
    platform::Window* window = call.app().window(call.windowLabel);
    if (!window) {
      call.reject("window not found");
      return;
    }
    window->toggleMaximize();
    call.resolve();
  });
}

}  // namespace dovra
