// The program's own service "oauth-bridge": the page bridge script (the desktop marker and
// `window.__dovraNotify`) and the sign-in guard as its navigation hook.
#pragma once

#include <chrono>
#include <functional>
#include <string>

#include "kernel/service.h"
#include "support/result.h"

namespace dovra {

// Fails when the compiled-in sign-in host suffix is unusable (empty).
Result<Service> makeOAuthBridgeService();

// The same with an explicit suffix, and the clock that paces the browser opens.
Result<Service> makeOAuthBridgeService(
    std::string signInHostSuffix,
    std::function<std::chrono::steady_clock::time_point()> now = std::chrono::steady_clock::now);

}  // namespace dovra
