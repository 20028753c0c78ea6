// The "load-failure" service: when a window's main-frame load fails for a network reason
// it shows the built-in failed-load page in its place, and loads the failed URL again by
// itself: at once when the system reports the network back, else after growing waits.
#pragma once

#include <chrono>
#include <functional>

#include "kernel/service.h"

namespace dovra::load_failure {

// Runs `retry` on the main thread after `wait`. By default the worker pool's timer waits
// and the main loop runs it; a test hands in its own.
using RetryTimer =
    std::function<void(App& app, std::chrono::milliseconds wait, std::function<void()> retry)>;

Service makeLoadFailureService(RetryTimer timer = {});

}  // namespace dovra::load_failure
