// A fixed-size pool of worker threads for asynchronous commands. Tasks must not park a
// thread for long: waits are callbacks or timers, not sleeps. Shutting down drains
// nothing: queued tasks and timers that have not started are dropped, running ones are
// joined. Long-running tasks (blocking listeners) run on detached threads of their own,
// so a thread blocked in accept() never holds up the shutdown.
#pragma once

#include <chrono>
#include <condition_variable>
#include <cstddef>
#include <deque>
#include <functional>
#include <map>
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

  // Queues `task` for the next free worker. Ignored after shutdown().
  void submit(std::function<void()> task);

  // Runs `task` on the pool after `delay`, without holding a thread while waiting.
  void submitAfter(std::chrono::milliseconds delay, std::function<void()> task);

  // Starts a task that owns a thread of its own for a long time (for example a blocking
  // accept loop), so that it never takes a slot from the pool's workers. The thread is
  // detached: it may outlive the pool, so the task must only touch what outlives it too.
  void spawnLongRunning(std::function<void()> task);

  // Stops taking work, drops what has not started and joins the workers. Idempotent;
  // the destructor calls it.
  void shutdown();

  std::size_t size() const { return threadCount_; }

 private:
  void workerLoop();
  void timerLoop();

  const std::size_t threadCount_;
  std::mutex mutex_;
  std::condition_variable wake_;
  std::deque<std::function<void()>> queue_;
  std::multimap<std::chrono::steady_clock::time_point, std::function<void()>> timers_;
  std::condition_variable timerWake_;
  bool stopping_ = false;
  std::vector<std::thread> workers_;
  std::thread timer_;
};

}  // namespace dovra
