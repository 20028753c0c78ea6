// The "web-content" service: what a window does when its web content process goes wrong.
// A page that stops responding gets the question "Wait or Reload?" (HangRule); a page
// whose process keeps crashing stops being reloaded and shows the built-in page with a
// Try again button (CrashLoopRule). The backend only reports; the decisions are here.
#pragma once

#include <chrono>
#include <functional>

#include "kernel/service.h"

namespace dovra::web_content {

struct WebContentClock {
  // The time now; the steady clock by default.
  std::function<std::chrono::steady_clock::time_point()> now;
  // Runs `fire` on the main thread after `wait`; by default the worker pool's timer waits
  // and the main loop runs it.
  std::function<void(App& app, std::chrono::milliseconds wait, std::function<void()> fire)> after;
};

// The sentence of the built-in page a window shows once its page keeps crashing.
inline constexpr const char* kStoppedSentence = "The page stopped unexpectedly.";

Service makeWebContentService(WebContentClock clock = {});

}  // namespace dovra::web_content
