/*
 * Moves a page between three states: a report starts the silence and sets askAt_, due() turns it
 * into an open question, and Wait leads back to silence with a later askAt_.
 */
#include "web_content/hang_rule.h"

namespace dovra::web_content {

void HangRule::becameUnresponsive(Clock::time_point now) {
  if (state_ != State::Responsive) return;  // already silent: the first report counts
  state_ = State::Silent;
  askAt_ = now + kAskAfter;
}

HangRule::Action HangRule::becameResponsive() {
  bool wasAsking = state_ == State::Asking;
  state_ = State::Responsive;
  return wasAsking ? Action::TakeQuestionAway : Action::None;
}

HangRule::Action HangRule::due(Clock::time_point now) {
  if (state_ != State::Silent || now < askAt_) return Action::None;
  // Leaving Silent here makes the next call return None, so one silence isn't asked about twice.
  state_ = State::Asking;
  return Action::Ask;
}

std::optional<HangRule::Clock::time_point> HangRule::nextCheck() const {
  if (state_ != State::Silent) return std::nullopt;
  return askAt_;
}

void HangRule::waitChosen(Clock::time_point now) {
  if (state_ != State::Asking) return;
  state_ = State::Silent;
  askAt_ = now + kAskAgainAfter;
}

}  // namespace dovra::web_content
