/*
 * Keeps a mutex-guarded queue of recent opens and refuses repeats and bursts.
 */
#include "sign_in/sign_in_open_limit.h"

#include <algorithm>

namespace dovra {

bool SignInOpenLimit::allow(std::string_view url, Clock::time_point now) {
  std::lock_guard lock(mutex_);
  while (!opened_.empty() && now - opened_.front().first >= kSameUrlWindow) opened_.pop_front();
  bool sameUrlRecently = std::any_of(opened_.begin(), opened_.end(),
                                     [&](const auto& open) { return open.second == url; });
  // The queue spans 3 s, so the last second is counted apart: three opens at 0 s block a fourth
  // until 1 s.
  auto inRateWindow = std::count_if(opened_.begin(), opened_.end(), [&](const auto& open) {
    return now - open.first < kRateWindow;
  });
  if (sameUrlRecently || static_cast<size_t>(inRateWindow) >= kMaxOpens) return false;
  opened_.emplace_back(now, std::string(url));
  return true;
}

}  // namespace dovra
