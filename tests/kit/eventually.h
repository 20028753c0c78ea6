// Waiting in tests for what another thread or process does.
#pragma once

#include <chrono>
#include <functional>
#include <thread>

namespace dovra::test {

// Waits for `condition`, polling; false if it never held within `limit` (a safety net
// against a hang, not a timing check).
inline bool eventually(const std::function<bool()>& condition,
                       std::chrono::milliseconds limit = std::chrono::seconds(30)) {
  auto deadline = std::chrono::steady_clock::now() + limit;
  while (!condition()) {
    if (std::chrono::steady_clock::now() > deadline) return false;
    std::this_thread::sleep_for(std::chrono::milliseconds(5));
  }
  return true;
}

}  // namespace dovra::test
