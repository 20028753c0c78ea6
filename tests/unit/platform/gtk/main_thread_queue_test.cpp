// The GTK backend's way to the main loop, on a plain GLib main context (no display): a task
// runs on the main thread or not at all, never on the thread that asked, whether or not the
// loop runs; once the queue is closed nothing runs, and what was dropped is destroyed on
// the main thread.
#include <glib.h>

#include <gtest/gtest.h>

#include <atomic>
#include <memory>
#include <mutex>
#include <thread>
#include <vector>

#include "platform/gtk/main_thread_queue.h"

namespace dovra::gtk {
namespace {

// Records the thread that destroyed it (a stand-in for a GObject reference a task holds).
class DestroyedOn {
 public:
  DestroyedOn(std::mutex& mutex, std::vector<std::thread::id>& record)
      : mutex_(mutex), record_(record) {}
  ~DestroyedOn() {
    std::lock_guard lock(mutex_);
    record_.push_back(std::this_thread::get_id());
  }
  DestroyedOn(const DestroyedOn&) = delete;
  DestroyedOn& operator=(const DestroyedOn&) = delete;

 private:
  std::mutex& mutex_;
  std::vector<std::thread::id>& record_;
};

// Runs what is ready on the default main context, as the loop would, on this thread.
void iterateMainContext() {
  while (g_main_context_iteration(nullptr, FALSE)) {
  }
}

TEST(MainThreadQueue, RunsAtOnceOnTheMainThread) {
  MainThreadQueue queue;
  bool ran = false;
  queue.runOnMain([&] { ran = true; });
  EXPECT_TRUE(ran);
  iterateMainContext();
}

// No loop runs and nobody owns the main context (as after gtk_main has returned, while the
// workers still finish): a worker's task waits for the main thread all the same.
TEST(MainThreadQueue, AnotherThreadsTaskRunsOnTheMainThreadEvenWhileNoLoopRuns) {
  MainThreadQueue queue;
  ASSERT_FALSE(g_main_context_is_owner(g_main_context_default()));
  std::atomic<int> ran = 0;
  std::thread::id ranOn;
  std::vector<int> order;
  std::thread worker([&] {
    for (int i = 0; i < 3; ++i) {
      queue.runOnMain([&, i] {
        ranOn = std::this_thread::get_id();
        order.push_back(i);
        ++ran;
      });
    }
    queue.post([&] { ++ran; });
  });
  worker.join();
  EXPECT_EQ(ran, 0) << "a task ran on the thread that asked";

  iterateMainContext();
  EXPECT_EQ(ran, 4);
  EXPECT_EQ(ranOn, std::this_thread::get_id());
  EXPECT_EQ(order, (std::vector<int>{0, 1, 2}));
}

TEST(MainThreadQueue, AfterCloseNothingRunsAndWhatWasDroppedIsDestroyedOnTheMainThread) {
  std::mutex mutex;
  std::vector<std::thread::id> destroyedOn;
  auto queue = std::make_unique<MainThreadQueue>();
  std::atomic<int> ran = 0;
  auto task = [&] {
    return [&ran, held = std::make_shared<DestroyedOn>(mutex, destroyedOn)] { ++ran; };
  };

  // Queued before the close: dropped by it.
  std::thread([&] { queue->runOnMain(task()); }).join();
  queue->close();
  {
    std::lock_guard lock(mutex);
    ASSERT_EQ(destroyedOn.size(), 1u);
  }

  // Posted after it from a worker: kept for the main thread's next close.
  std::thread([&] {
    queue->post(task());
    queue->runOnMain(task());
  }).join();
  iterateMainContext();
  {
    std::lock_guard lock(mutex);
    EXPECT_EQ(destroyedOn.size(), 1u) << "destroyed on the worker";
  }
  queue->close();

  // From the main thread after it: dropped at once (post), still run at once (runOnMain).
  queue->post(task());
  {
    std::lock_guard lock(mutex);
    EXPECT_EQ(destroyedOn.size(), 4u);
  }
  queue->runOnMain([&] { ++ran; });
  EXPECT_EQ(ran, 1);

  // Left for the destructor, on the main thread.
  std::thread([&] { queue->post(task()); }).join();
  queue.reset();
  iterateMainContext();

  EXPECT_EQ(ran, 1) << "a task ran after the queue was closed";
  std::lock_guard lock(mutex);
  ASSERT_EQ(destroyedOn.size(), 5u);
  for (auto id : destroyedOn) EXPECT_EQ(id, std::this_thread::get_id());
}

// Many workers posting while the main thread drains: each task runs once, on the main thread.
TEST(MainThreadQueue, EveryTaskOfManyWorkersRunsOnceOnTheMainThread) {
  MainThreadQueue queue;
  constexpr int kWorkers = 4, kTasks = 500;
  std::atomic<int> ran = 0;
  std::atomic<int> offMain = 0;
  const auto main = std::this_thread::get_id();
  std::vector<std::thread> workers;
  for (int w = 0; w < kWorkers; ++w) {
    workers.emplace_back([&] {
      for (int i = 0; i < kTasks; ++i) {
        queue.runOnMain([&] {
          if (std::this_thread::get_id() != main) ++offMain;
          ++ran;
        });
      }
    });
  }
  while (ran < kWorkers * kTasks) g_main_context_iteration(nullptr, FALSE);
  for (auto& worker : workers) worker.join();
  iterateMainContext();
  EXPECT_EQ(ran, kWorkers * kTasks);
  EXPECT_EQ(offMain, 0);
}

}  // namespace
}  // namespace dovra::gtk
