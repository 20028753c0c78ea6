// What to do when a window's content process crashes. The first crash loads the page
// again at once. A second one within kWindow of that reload means the page crashes as it
// loads (or soon after): reloading again would only crash again, so the window stops and
// shows the built-in page instead, and tries nothing more by itself. A load the user or a
// link asks for starts the count over. Time is handed in, so a test drives it with a
// clock of its own.
#pragma once

#include <chrono>
#include <optional>

namespace dovra::web_content {

class CrashLoopRule {
 public:
  using Clock = std::chrono::steady_clock;

  // A crash this soon after the reload of the previous one stops the reloading.
  static constexpr std::chrono::seconds kWindow{30};

  enum class Action {
    Reload,   // load the page again
    Stop,     // show the built-in page; no automatic reload for this reason
    Nothing,  // stopped already: the built-in page's own process ended
  };

  Action crashed(Clock::time_point now);
  // The user's or a link's load (Try again, a deep link, a reload from the built-in page):
  // the count starts over.
  void freshLoad();

  bool stopped() const { return stopped_; }

 private:
  std::optional<Clock::time_point> lastReload_;
  bool stopped_ = false;
};

}  // namespace dovra::web_content
