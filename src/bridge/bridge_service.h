// The script bridge: installing it into the application, and its channel service.
#pragma once

#include "kernel/app.h"

namespace dovra {

// The service "__SHELL_CHANNEL__" with the command "fetch", through which pages fetch
// channel messages too large to be put into the page directly.
Service makeChannelService();

// Creates the per-launch key, stores the bridge's records as application state and sets
// the application's bridge host. A key that cannot be made ends the process (101).
void installBridge(App& app);

}  // namespace dovra
