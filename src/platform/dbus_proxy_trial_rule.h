// How a trial start of the D-Bus proxy of WebKit's sandbox is judged. WebKit starts a
// sandboxed web process only once the proxy has written a byte on a descriptor it was handed
// (its sign that it listens): when the proxy ends without it the whole program is ended, and
// when it neither signs nor ends WebKit waits for ever. A backend starts the proxy the same
// way ahead of time, beside the program's start-up, and runs the pages without the sandbox
// when the proxy would fail. It waits for the sign a bounded time from the trial's start.
// Time is handed in, so a test drives it with a clock of its own.
#pragma once

#include <chrono>
#include <string>
#include <string_view>

#include "support/result.h"

namespace dovra::platform {

class DbusProxyTrialRule {
 public:
  using Clock = std::chrono::steady_clock;

  // How long after its start the proxy must have given its sign. It takes some tens of
  // milliseconds; the rest is room for a machine busy with the program's start-up.
  static constexpr std::chrono::seconds kSignWithin{5};

  enum class Answer {
    Ready,    // the sign came
    Ended,    // the proxy, or the sandbox around it, ended first
    Silent,   // neither, within the limit
    Untried,  // the trial itself could not be set up (no temporary directory or pipe):
              // that says nothing about the proxy, so it does not count against the sandbox
  };

  struct Trial {
    Answer answer;
    int exitStatus;    // Ended: as a shell reports it (128 + the number of a signal)
    std::string said;  // Ended: what it wrote on standard error (the first line is quoted)
  };

  explicit DbusProxyTrialRule(Clock::time_point started) : deadline_(started + kSignWithin) {}

  // How much longer to wait for the sign at `now`: nothing once the limit has passed.
  Clock::duration waitLeft(Clock::time_point now) const;

  // Nothing when WebKit can start the proxy `program`, else why not, naming it.
  static Status verdict(std::string_view program, const Trial& trial);

 private:
  Clock::time_point deadline_;
};

}  // namespace dovra::platform
