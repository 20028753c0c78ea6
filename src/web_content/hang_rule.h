// When to ask the user about a page whose content process stopped responding. The backend
// reports each change of responsiveness; the rule waits a little longer before it asks,
// since a page busy for a moment comes back by itself. After "Wait" it asks again only
// once the page has stayed silent for another stretch; the page coming back takes the
// question away. Time is handed in, so a test drives it with a clock of its own.
#pragma once

#include <chrono>
#include <optional>

namespace dovra::web_content {

class HangRule {
 public:
  using Clock = std::chrono::steady_clock;

  // How long after the report of an unresponsive page the question comes (the toolkit
  // reports only after a few seconds without an answer already).
  static constexpr std::chrono::seconds kAskAfter{2};
  // How long "Wait" waits before it asks again.
  static constexpr std::chrono::seconds kAskAgainAfter{10};

  enum class Action { None, Ask, TakeQuestionAway };

  // The backend's reports.
  void becameUnresponsive(Clock::time_point now);
  Action becameResponsive();
  // The content process is gone (a crash, or ended on purpose): a new one answers.
  Action processEnded() { return becameResponsive(); }

  // Whether the question is due at `now`; Ask at most once until it is answered.
  Action due(Clock::time_point now);
  // When due() should be asked next, while the page is silent and no question is open.
  std::optional<Clock::time_point> nextCheck() const;

  // The user's answers.
  void waitChosen(Clock::time_point now);
  void reloadChosen() { state_ = State::Responsive; }

  bool asking() const { return state_ == State::Asking; }

 private:
  enum class State { Responsive, Silent, Asking };
  State state_ = State::Responsive;
  Clock::time_point askAt_{};
};

}  // namespace dovra::web_content
