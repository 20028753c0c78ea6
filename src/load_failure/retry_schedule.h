// How long a window showing the failed-load page waits before it tries the load again:
// about two seconds, doubling with each failed attempt, never more than a minute.
#pragma once

#include <chrono>

namespace dovra::load_failure {

inline constexpr std::chrono::milliseconds kFirstRetryWait{2000};
inline constexpr std::chrono::milliseconds kLongestRetryWait{60000};

// The wait before retry number `attempt` (0 for the first after a failure).
constexpr std::chrono::milliseconds retryWait(int attempt) {
  auto wait = kFirstRetryWait;
  for (int i = 0; i < attempt && wait < kLongestRetryWait; ++i) wait *= 2;
  return wait < kLongestRetryWait ? wait : kLongestRetryWait;
}

}  // namespace dovra::load_failure
