#include <gtest/gtest.h>

#include <atomic>
#include <chrono>
#include <future>
#include <mutex>
#include <thread>
#include <vector>

#include "support/worker_pool.h"

namespace dovra {
namespace {

using namespace std::chrono_literals;

// Waits (bounded) for a future; tests fail instead of hanging.
template <typename T>
bool ready(std::future<T>& future, std::chrono::milliseconds timeout = 5s) {
  return future.wait_for(timeout) == std::future_status::ready;
}

TEST(WorkerPoolTest, RunsTasksOnAllItsThreadsAtOnce) {
  WorkerPool pool(3);
  EXPECT_EQ(pool.size(), 3u);
  // Three tasks that each wait for the other two: they finish only if they run together.
  std::atomic<int> arrived = 0;
  std::vector<std::promise<void>> done(3);
  for (auto& promise : done) {
    pool.submit([&] {
      ++arrived;
      auto end = std::chrono::steady_clock::now() + 5s;
      while (arrived < 3 && std::chrono::steady_clock::now() < end) std::this_thread::yield();
      promise.set_value();
    });
  }
  for (auto& promise : done) {
    auto future = promise.get_future();
    ASSERT_TRUE(ready(future));
  }
  EXPECT_EQ(arrived, 3);
}

TEST(WorkerPoolTest, ATimerDoesNotHoldAWorkerWhileItWaits) {
  WorkerPool pool(1);
  std::promise<void> late, prompt;
  pool.submitAfter(60s, [&] { late.set_value(); });
  pool.submit([&] { prompt.set_value(); });  // the only worker is free
  auto promptDone = prompt.get_future();
  EXPECT_TRUE(ready(promptDone, 2s));
  EXPECT_EQ(late.get_future().wait_for(0ms), std::future_status::timeout);
}  // destroying the pool drops the pending timer without waiting for it

TEST(WorkerPoolTest, TimersFireInDueOrderAndNotEarly) {
  WorkerPool pool(2);
  std::mutex mutex;
  std::vector<int> order;
  std::promise<void> last;
  auto start = std::chrono::steady_clock::now();
  std::chrono::steady_clock::duration firstAt{};
  pool.submitAfter(150ms, [&] {
    std::lock_guard lock(mutex);
    order.push_back(3);
    last.set_value();
  });
  pool.submitAfter(50ms, [&] {
    std::lock_guard lock(mutex);
    order.push_back(1);
    firstAt = std::chrono::steady_clock::now() - start;
  });
  pool.submitAfter(100ms, [&] {
    std::lock_guard lock(mutex);
    order.push_back(2);
  });
  auto done = last.get_future();
  ASSERT_TRUE(ready(done));
  std::lock_guard lock(mutex);
  EXPECT_EQ(order, (std::vector<int>{1, 2, 3}));
  EXPECT_GE(firstAt, 50ms);
}

TEST(WorkerPoolTest, ALongRunningTaskTakesNoSlotAndDoesNotHoldUpShutdown) {
  // The task blocks forever (like a listener in accept); what it uses must outlive the pool.
  auto blocker = std::make_shared<std::promise<void>>();
  auto started = std::make_shared<std::promise<void>>();
  {
    WorkerPool pool(1);
    pool.spawnLongRunning([blocker, started] {
      started->set_value();
      blocker->get_future().wait();
    });
    auto startedFuture = started->get_future();
    ASSERT_TRUE(ready(startedFuture));
    std::promise<void> ran;
    pool.submit([&] { ran.set_value(); });
    auto ranFuture = ran.get_future();
    EXPECT_TRUE(ready(ranFuture, 2s));
  }  // returns although the long-running task is still blocked
  blocker->set_value();
}

TEST(WorkerPoolTest, ShutdownDropsQueuedWorkAndJoinsRunningWork) {
  WorkerPool pool(1);
  std::promise<void> running, release;
  std::atomic<bool> finished = false, dropped = true;
  pool.submit([&] {
    running.set_value();
    release.get_future().wait();
    finished = true;
  });
  pool.submit([&] { dropped = false; });
  auto runningFuture = running.get_future();
  ASSERT_TRUE(ready(runningFuture));
  std::thread releaser([&] {
    std::this_thread::sleep_for(50ms);
    release.set_value();
  });
  pool.shutdown();
  releaser.join();
  EXPECT_TRUE(finished);  // the running task was joined
  EXPECT_TRUE(dropped);   // the queued one never ran
  pool.submit([&] { dropped = false; });  // ignored after shutdown
  pool.shutdown();                        // idempotent
  EXPECT_TRUE(dropped);
}

}  // namespace
}  // namespace dovra
