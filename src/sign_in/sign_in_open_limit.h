// How often the sign-in page may be opened in the browser for the front end (each of its
// budgets, see sign_in_open_rule.h). A page can make the window head for the sign-in
// endpoint as often as it likes (frames, loops, a burst of links), and each such navigation
// is cancelled; the browser starts only as often as a person could mean it: the same URL
// once within kSameUrlWindow, and never more than kMaxOpens within kRateWindow.
#pragma once

#include <chrono>
#include <cstddef>
#include <deque>
#include <mutex>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

namespace dovra {

class SignInOpenLimit {
 public:
  using Clock = std::chrono::steady_clock;

  static constexpr std::chrono::seconds kSameUrlWindow{3};
  static constexpr std::chrono::seconds kRateWindow{1};
  static constexpr size_t kMaxOpens = 3;

  // Whether `url` may be opened at `now`; counts it as opened when it may. Any thread.
  bool allow(std::string_view url, Clock::time_point now);

 private:
  std::mutex mutex_;
  // The opens of the last kSameUrlWindow, oldest first (at most a few: opens are rate bound).
  std::deque<std::pair<Clock::time_point, std::string>> opened_;
};

}  // namespace dovra
