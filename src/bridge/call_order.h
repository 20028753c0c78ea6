// Keeps the main-thread commands of the bridge in the order their calls arrived, also when
// a call is read on a worker first (a large one) and a later, small call is read at once.
// A call read elsewhere takes its place in line when it arrives; the commands behind it wait
// until it is read and has run (or turned out to have nothing for the main thread). Answers
// still settle in any order: this orders only what runs on the main thread.
#pragma once

#include <cstdint>
#include <deque>
#include <functional>
#include <memory>
#include <mutex>
#include <optional>

namespace dovra::bridge {

class CallOrder {
 public:
  using Run = std::function<void()>;
  // Hands a task to the main thread (at once when called there).
  using PostToMain = std::function<void(Run)>;

  explicit CallOrder(PostToMain post);

  // Main thread: a place in line for a call that is read elsewhere.
  uint64_t reserve();
  // Any thread, once per place: what that call runs on the main thread (nothing when it
  // has nothing to run there). Its place and those behind it run as soon as they are next.
  void fill(uint64_t place, Run run);
  // Main thread: runs `run` now when nothing waits ahead of it, else in its turn.
  void runInLine(Run run);

 private:
  struct Place {
    uint64_t number = 0;
    std::optional<Run> run;  // set once filled; an empty function is nothing to run
  };
  struct Line {
    std::mutex mutex;
    std::deque<Place> places;
    uint64_t next = 0;
    bool running = false;  // main thread: a run in progress takes the rest after it
  };
  static void runReady(const std::shared_ptr<Line>& line);

  PostToMain post_;
  std::shared_ptr<Line> line_ = std::make_shared<Line>();
};

}  // namespace dovra::bridge
