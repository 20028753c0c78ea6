/*
 * Bounds the wait for a trial's answer and turns that answer into a Status. waitLeft counts down
 * to the deadline and stops at zero; verdict fails for Ended and Silent alone.
 */
#include "platform/dbus_proxy_trial_rule.h"

#include <algorithm>

namespace dovra::platform {

DbusProxyTrialRule::Clock::duration DbusProxyTrialRule::waitLeft(Clock::time_point now) const {
  return std::max(deadline_ - now, Clock::duration::zero());
}

Status DbusProxyTrialRule::verdict(std::string_view program, const Trial& trial) {
  std::string name(program);
  switch (trial.answer) {
    case Answer::Ready:
    case Answer::Untried:
      return {};
    case Answer::Ended: {
      // Status 1 with "no bus\nmore" gives "exit status 1: no bus". Without a newline, find
      // returns npos and substr keeps the whole text.
      std::string how = "exit status " + std::to_string(trial.exitStatus);
      std::string_view said = trial.said;
      said = said.substr(0, said.find('\n'));
      if (!said.empty()) how += ": " + std::string(said);
      return fail(name + " ended before it was ready (" + how + ")");
    }
    case Answer::Silent:
      return fail(name + " did not say it was ready within " + std::to_string(kSignWithin.count()) +
                  " s");
  }
  return {};
}

}  // namespace dovra::platform
