// How often the sign-in page may be opened for documents of another origin than the front
// end. Any site the window was taken to can head for the sign-in endpoint as often as it
// likes; the person in front of it clicks sign in once, maybe twice. So a couple of opens
// come at once, and after that each open waits twice as long as the one before, until the
// sign-in navigations have stopped for a while.
#pragma once

#include <chrono>
#include <cstddef>
#include <mutex>
#include <optional>
#include <string>
#include <string_view>

namespace dovra {

class SignInBackoff {
 public:
  using Clock = std::chrono::steady_clock;

  // Two at once: a click, and one more when the first tab went astray.
  static constexpr size_t kBurst = 2;
  // Then 5 s, 10 s, 20 s, … after the previous open, never more than 5 minutes: a person
  // who clicks again still gets a tab soon, while a page that never stops gets three in
  // its first 10 s (two at once, one after 5 s) and then one each 5 minutes.
  static constexpr std::chrono::seconds kFirstWait{5};
  static constexpr std::chrono::seconds kLongestWait{300};
  // The budget is whole again after 10 minutes without any sign-in navigation to count:
  // twice the longest wait, so a page that stops to refill it gains little (at most some
  // three dozen opens an hour, however it times its navigations).
  static constexpr std::chrono::seconds kQuietRefill{600};
  // The same URL is opened once within this window, even while the burst lasts (a double
  // click); later opens are at least kFirstWait apart, which is longer.
  static constexpr std::chrono::seconds kSameUrlWindow{3};

  // Whether `url` may be opened at `now`; counts it as opened when it may. Every call
  // counts as a sign-in navigation, allowed or not. Any thread.
  bool allow(std::string_view url, Clock::time_point now);

  // How long after the last open the next may come, once `opens` (≥ kBurst) were opened
  // since the budget was last whole.
  static std::chrono::seconds waitAfter(size_t opens);

 private:
  std::mutex mutex_;
  size_t opens_ = 0;  // since the budget was last whole
  std::optional<Clock::time_point> lastNavigation_;
  Clock::time_point lastOpen_;
  std::string lastOpenedUrl_;
};

}  // namespace dovra
