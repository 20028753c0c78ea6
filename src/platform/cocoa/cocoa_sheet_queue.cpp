#include "platform/cocoa/cocoa_sheet_queue.h"

#include <utility>

namespace dovra::platform::cocoa {

std::shared_ptr<SheetQueue> SheetQueue::create() {
  return std::shared_ptr<SheetQueue>(new SheetQueue());
}

SheetQueue::~SheetQueue() { close(); }

void SheetQueue::add(Sheet sheet) {
  if (closed_) {
    if (sheet.dismiss) sheet.dismiss();
    return;
  }
  waiting_.push_back(std::move(sheet));
  showNext();
}

void SheetQueue::showNext() {
  while (!shown_ && !waiting_.empty() && !closed_) {
    shown_ = std::move(waiting_.front());
    waiting_.pop_front();
    const std::uint64_t number = ++shownNumber_;
    // A sheet may end before `present` returns; the number tells whether it is still ours.
    std::weak_ptr<SheetQueue> queue = weak_from_this();
    auto endedCall = [queue, number] {
      if (auto alive = queue.lock()) alive->ended(number);
    };
    // Called through a copy: `ended` may replace shown_ while `present` runs.
    auto present = shown_->present;
    if (present && present(endedCall)) continue;
    if (shown_ && shownNumber_ == number) {
      Sheet unshown = std::move(*shown_);
      shown_.reset();
      if (unshown.dismiss) unshown.dismiss();
    }
  }
}

void SheetQueue::ended(std::uint64_t number) {
  if (!shown_ || number != shownNumber_) return;
  shown_.reset();
  showNext();
}

void SheetQueue::close() {
  closed_ = true;
  std::deque<Sheet> waiting = std::move(waiting_);
  waiting_.clear();
  for (auto& sheet : waiting)
    if (sheet.dismiss) sheet.dismiss();
  if (!shown_) return;
  Sheet shown = std::move(*shown_);
  shown_.reset();
  ++shownNumber_;  // its `ended` is no longer ours
  if (shown.dismiss) shown.dismiss();
  if (shown.takeDown) shown.takeDown();
}

}  // namespace dovra::platform::cocoa
