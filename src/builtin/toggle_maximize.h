// The window service's command behind a double click on a drag region.
#pragma once

#include "kernel/service.h"

namespace dovra {

// "internal_toggle_maximize": maximizes the calling window, or restores it when it is
// maximized already. Runs on the main thread; answers null.
Command makeToggleMaximizeCommand();

}  // namespace dovra
