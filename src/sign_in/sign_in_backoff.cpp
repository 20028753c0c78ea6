/*
 * Decides whether a sign-in open fits the backoff, with one mutex guarding all its state.
 */
#include "sign_in/sign_in_backoff.h"

#include <algorithm>

namespace dovra {

std::chrono::seconds SignInBackoff::waitAfter(size_t opens) {
  auto wait = kFirstWait;
  // Four opens double twice, 5 s to 20 s; eight would give 320 s, which the min cuts to 300 s.
  for (size_t i = kBurst; i < opens && wait < kLongestWait; ++i) wait *= 2;
  return std::min(wait, kLongestWait);
}

bool SignInBackoff::allow(std::string_view url, Clock::time_point now) {
  std::lock_guard lock(mutex_);
  if (lastNavigation_ && now - *lastNavigation_ >= kQuietRefill) opens_ = 0;
  lastNavigation_ = now;
  if (opens_ > 0 && url == lastOpenedUrl_ && now - lastOpen_ < kSameUrlWindow) return false;
  if (opens_ >= kBurst && now - lastOpen_ < waitAfter(opens_)) return false;
  ++opens_;
  lastOpen_ = now;
  lastOpenedUrl_ = url;
  return true;
}

}  // namespace dovra
