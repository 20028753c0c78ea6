// The order main-thread commands run in when some calls are read on a worker first.
#include "bridge/call_order.h"

#include <gtest/gtest.h>

#include <deque>
#include <string>
#include <thread>
#include <vector>

namespace dovra::bridge {
namespace {

// A main thread that runs what is posted only when told to.
struct PostedTasks {
  std::deque<CallOrder::Run> tasks;
  std::mutex mutex;
  CallOrder::PostToMain post() {
    return [this](CallOrder::Run run) {
      // Places may be filled from several threads at once, so posting takes the lock.
      std::lock_guard lock(mutex);
      tasks.push_back(std::move(run));
    };
  }
  void runAll() {
    for (;;) {
      CallOrder::Run next;
      {
        std::lock_guard lock(mutex);
        if (tasks.empty()) return;
        next = std::move(tasks.front());
        tasks.pop_front();
      }
      // Run after the lock is released: a task that posts again would otherwise block on the mutex
      // its own thread holds.
      next();
    }
  }
};

TEST(CallOrder, ACallReadElsewhereKeepsItsPlaceAheadOfLaterOnes) {
  PostedTasks main;
  CallOrder order(main.post());
  std::vector<std::string> ran;
  auto record = [&ran](std::string what) { return [&ran, what] { ran.push_back(what); }; };

  order.runInLine(record("before"));  // nothing ahead: at once
  // Takes a place in the line before its work is known; what is added later waits behind it.
  auto large = order.reserve();
  order.runInLine(record("small after large"));
  auto second = order.reserve();
  order.runInLine(record("last"));
  EXPECT_EQ(ran, std::vector<std::string>{"before"});

  // The second large call is read first: it still waits for the first.
  order.fill(second, record("second large"));
  main.runAll();
  EXPECT_EQ(ran, std::vector<std::string>{"before"});

  // Filling the first place frees the whole line, including the second large call that was filled
  // earlier.
  order.fill(large, record("large"));
  main.runAll();
  EXPECT_EQ(ran, (std::vector<std::string>{"before", "large", "small after large", "second large",
                                           "last"}));
}

TEST(CallOrder, ACallWithNothingForTheMainThreadLetsTheRestRun) {
  PostedTasks main;
  CallOrder order(main.post());
  std::vector<std::string> ran;
  auto refused = order.reserve();
  order.runInLine([&ran] { ran.push_back("after"); });
  // An empty run gives the place up; left unfilled, it would hold "after" back for good.
  order.fill(refused, {});  // refused, or its command ran on the worker
  main.runAll();
  EXPECT_EQ(ran, std::vector<std::string>{"after"});
  // The line is empty again, so this runs inside runInLine, with no runAll needed.
  order.runInLine([&ran] { ran.push_back("at once"); });
  EXPECT_EQ(ran, (std::vector<std::string>{"after", "at once"}));
}

TEST(CallOrder, ACommandThatCallsAgainRunsTheNewCallAfterItself) {
  PostedTasks main;
  CallOrder order(main.post());
  std::vector<std::string> ran;
  order.runInLine([&] {
    // Queued while the outer command runs, then run before the outer runInLine returns.
    order.runInLine([&ran] { ran.push_back("inner"); });
    ran.push_back("outer");
  });
  EXPECT_EQ(ran, (std::vector<std::string>{"outer", "inner"}));
}

TEST(CallOrder, PlacesFilledFromManyThreadsRunInTheirOrder) {
  PostedTasks main;
  CallOrder order(main.post());
  std::vector<int> ran;
  std::vector<uint64_t> places;
  for (int i = 0; i < 64; ++i) places.push_back(order.reserve());
  std::vector<std::thread> workers;
  // Started from the last place to the first, so the filling order tends to differ from the
  // reserved order.
  for (int i = 63; i >= 0; --i)
    workers.emplace_back([&, i] { order.fill(places[i], [&ran, i] { ran.push_back(i); }); });
  // `ran` has no lock of its own: the posted runs happen in runAll on this thread, after the
  // workers are joined.
  for (auto& worker : workers) worker.join();
  main.runAll();
  ASSERT_EQ(ran.size(), 64u);
  for (int i = 0; i < 64; ++i) EXPECT_EQ(ran[i], i);
}

}  // namespace
}  // namespace dovra::bridge
