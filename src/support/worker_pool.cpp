/*
 * Runs tasks on a fixed set of workers fed by one queue, while a separate timer thread moves
 * delayed tasks onto that queue as they fall due. One mutex guards the queue, the timers and the
 * stop flag. Both loops check the flag after waking, which is how shutdown ends them.
 */
#include "support/worker_pool.h"

#include <utility>

namespace dovra {

// With no workers nothing would ever leave the queue, so 0 becomes 1.
WorkerPool::WorkerPool(std::size_t threads) : threadCount_(threads == 0 ? 1 : threads) {
  workers_.reserve(threadCount_);
  for (std::size_t i = 0; i < threadCount_; ++i) workers_.emplace_back([this] { workerLoop(); });
  timer_ = std::thread([this] { timerLoop(); });
}

WorkerPool::~WorkerPool() { shutdown(); }

void WorkerPool::shutdown() {
  {
    std::lock_guard lock(mutex_);
    if (stopping_ && workers_.empty()) return;
    stopping_ = true;
    queue_.clear();
    timers_.clear();
  }
  wake_.notify_all();
  timerWake_.notify_all();
  // A task may shut the pool down from one of its own threads; that thread cannot join itself.
  auto self = std::this_thread::get_id();
  for (auto& worker : workers_) {
    if (worker.get_id() == self)
      worker.detach();
    else if (worker.joinable())
      worker.join();
  }
  workers_.clear();
  if (timer_.joinable()) {
    if (timer_.get_id() == self)
      timer_.detach();
    else
      timer_.join();
  }
}

void WorkerPool::submit(std::function<void()> task) {
  {
    std::lock_guard lock(mutex_);
    if (stopping_) return;
    queue_.push_back(std::move(task));
  }
  wake_.notify_one();
}

void WorkerPool::submitAfter(std::chrono::milliseconds delay, std::function<void()> task) {
  auto due = std::chrono::steady_clock::now() + delay;
  bool earliest;
  {
    std::lock_guard lock(mutex_);
    if (stopping_) return;
    auto it = timers_.emplace(due, std::move(task));
    earliest = it == timers_.begin();
  }
  // Only a timer that sorts first must cut the timer thread's sleep short; for a later one the
  // wake-up already planned is early enough.
  if (earliest) timerWake_.notify_one();
}

void WorkerPool::spawnLongRunning(std::function<void()> task) {
  {
    std::lock_guard lock(mutex_);
    if (stopping_) return;
  }
  std::thread(std::move(task)).detach();
}

void WorkerPool::workerLoop() {
  std::unique_lock lock(mutex_);
  for (;;) {
    wake_.wait(lock, [this] { return stopping_ || !queue_.empty(); });
    if (stopping_) return;
    auto task = std::move(queue_.front());
    queue_.pop_front();
    // The task runs unlocked, so other workers can take tasks meanwhile and the task itself may
    // call submit().
    lock.unlock();
    task();
    lock.lock();
  }
}

// Moves due timers onto the queue; sleeps until the earliest one otherwise.
void WorkerPool::timerLoop() {
  std::unique_lock lock(mutex_);
  for (;;) {
    if (stopping_) return;
    if (timers_.empty()) {
      timerWake_.wait(lock);
      continue;
    }
    // Copied, because the map entry may be erased while wait_until has the mutex released.
    auto due = timers_.begin()->first;
    if (std::chrono::steady_clock::now() < due) {
      timerWake_.wait_until(lock, due);
      continue;
    }
    queue_.push_back(std::move(timers_.begin()->second));
    timers_.erase(timers_.begin());
    wake_.notify_one();
  }
}

}  // namespace dovra
