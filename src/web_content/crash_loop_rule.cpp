/*
 * Judges each crash by its distance from the last reload: crashes at 0 s and 29 s end in Stop,
 * while 0 s and 30 s give two reloads.
 */
#include "web_content/crash_loop_rule.h"

namespace dovra::web_content {

CrashLoopRule::Action CrashLoopRule::crashed(Clock::time_point now) {
  if (stopped_) return Action::Nothing;
  if (lastReload_ && now - *lastReload_ < kWindow) {
    stopped_ = true;
    return Action::Stop;
  }
  lastReload_ = now;
  return Action::Reload;
}

void CrashLoopRule::freshLoad() {
  lastReload_.reset();
  stopped_ = false;
}

}  // namespace dovra::web_content
