// The order of a window's sheets: one on show at a time, the others waiting in the order
// asked. Plain C++ (the sheets themselves are AppKit's), unit-tested on every platform.
#pragma once

#include <cstdint>
#include <deque>
#include <functional>
#include <memory>
#include <optional>

namespace dovra::platform::cocoa {

struct Sheet {
  // Shows the sheet and returns true, or returns false when it cannot be shown (its window
  // is gone). Once the sheet is gone, whoever ends it calls `ended`; a call after the queue
  // has gone, or a second one, does nothing.
  std::function<bool(std::function<void()> ended)> present;
  // Gives the sheet's asker the answer of a dismissed sheet. Called at most once, and only
  // for a sheet never presented or one the queue takes down itself.
  std::function<void()> dismiss;
  // Takes the sheet on show down (its `ended` may follow; it is then ignored).
  std::function<void()> takeDown;
};

class SheetQueue : public std::enable_shared_from_this<SheetQueue> {
 public:
  static std::shared_ptr<SheetQueue> create();
  // Dismisses what is left, as close() does.
  ~SheetQueue();
  SheetQueue(const SheetQueue&) = delete;
  SheetQueue& operator=(const SheetQueue&) = delete;

  // Shows the sheet now if none is on show, else after those before it; once closed, the
  // sheet is dismissed at once.
  void add(Sheet sheet);
  // Dismisses every waiting sheet, then the one on show (dismissed first, then taken down),
  // and every sheet added later.
  void close();

 private:
  SheetQueue() = default;
  void showNext();
  void ended(std::uint64_t number);

  std::deque<Sheet> waiting_;
  std::optional<Sheet> shown_;
  std::uint64_t shownNumber_ = 0;  // tells a late `ended` from the current sheet's
  bool closed_ = false;
};

}  // namespace dovra::platform::cocoa
