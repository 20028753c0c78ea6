/*
 * Runs functions one at a time in the order their places were taken. Places are appended to one
 * queue, and runReady empties it from the front until it meets a place that is not filled yet.
 */
#include "bridge/call_order.h"

#include <utility>

namespace dovra::bridge {

CallOrder::CallOrder(PostToMain post) : post_(std::move(post)) {}

uint64_t CallOrder::reserve() {
  std::lock_guard lock(line_->mutex);
  uint64_t number = line_->next++;
  line_->places.push_back(Place{number, std::nullopt});
  return number;
}

void CallOrder::fill(uint64_t place, Run run) {
  {
    std::lock_guard lock(line_->mutex);
    for (auto& waiting : line_->places) {
      if (waiting.number == place) {
        waiting.run = std::move(run);
        break;
      }
    }
  }
  // The task holds the line itself, so it stays valid after the CallOrder is gone.
  post_([line = line_] { runReady(line); });
}

void CallOrder::runInLine(Run run) {
  {
    std::lock_guard lock(line_->mutex);
    line_->places.push_back(Place{line_->next++, std::move(run)});
  }
  runReady(line_);
}

void CallOrder::runReady(const std::shared_ptr<Line>& line) {
  for (;;) {
    Run run;
    {
      std::lock_guard lock(line->mutex);
      // The lock is released while a function runs. If that function calls runInLine, the nested
      // call returns here and the outer loop runs the new place afterwards.
      if (line->running || line->places.empty() || !line->places.front().run) return;
      run = std::move(*line->places.front().run);
      line->places.pop_front();
      line->running = true;
    }
    if (run) run();
    std::lock_guard lock(line->mutex);
    line->running = false;
  }
}

}  // namespace dovra::bridge
