// A fixed-size pool of worker threads for asynchronous commands. Tasks must not park a
// thread for long: waits are callbacks or timers, not sleeps. The destructor drains
// nothing: queued tasks that have not started are dropped, running ones are joined.
#pragma once

#include <chrono>
#include <condition_variable>
#include <cstddef>
#include <deque>
#include <functional>
#include <mutex>
#include <thread>
#include <vector>

namespace dovra {

class WorkerPool {
 public:
  explicit WorkerPool(std::size_t threads = 4);
  ~WorkerPool();
  WorkerPool(const WorkerPool&) = delete;
  WorkerPool& operator=(const WorkerPool&) = delete;

  void submit(std::function<void()> task);

  // Runs `task` on the pool after `delay`, without holding a thread while waiting.
  void submitAfter(std::chrono::milliseconds delay, std::function<void()> task);

  // Starts a task that owns a thread of its own for a long time (for example a blocking
  // accept loop), so that it never takes a slot from the pool's workers.
  void spawnLongRunning(std::function<void()> task);

  std::size_t size() const { return workers_.size(); }

 private:
  void workerLoop();
  void timerLoop();

  std::mutex mutex_;
  std::condition_variable wake_;
  std::deque<std::function<void()>> queue_;
  std::multimap<std::chrono::steady_clock::time_point, std::function<void()>> timers_;
  std::condition_variable timerWake_;
  bool stopping_ = false;
  std::vector<std::jthread> workers_;
  std::jthread timer_;
  std::vector<std::jthread> longRunning_;
};

}  // namespace dovra
