// The "load-failure" service: when a window's main-frame load fails for a network reason
// it shows the built-in failed-load page in its place, and loads the failed URL again by
// itself: at once when the system reports the network back, else after growing waits.
#pragma once

#include "kernel/service.h"

namespace dovra::load_failure {

Service makeLoadFailureService();

}  // namespace dovra::load_failure
