// A log line outside input can repeat: written once, then counted.
#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include <mutex>
#include <string>
#include <thread>
#include <vector>

#include "support/flood_log.h"

namespace dovra {
namespace {

using ::testing::ElementsAre;

// The count lines carry the prefix and the noun; the first line is the caller's own text with a
// note added.
TEST(FloodLog, WritesTheFirstLineThenOnlyEveryPowerOfTen) {
  std::vector<std::string> lines;
  FloodLog log("dovra: ", "calls dropped",
               [&](std::string_view line) { lines.emplace_back(line); });
  int made = 0;
  // 12345 lies past 10000 and short of 100000, so five lines come out: one full line and four
  // counts.
  for (int i = 0; i < 12345; ++i)
    log.record([&] { return "dropped call " + std::to_string(++made); });
  EXPECT_THAT(lines,
              ElementsAre("dropped call 1 (more are counted, not logged)",
                          "dovra: 10 calls dropped so far", "dovra: 100 calls dropped so far",
                          "dovra: 1000 calls dropped so far", "dovra: 10000 calls dropped so far"));
  // The full line is made once only.
  EXPECT_EQ(made, 1);
  EXPECT_EQ(log.count(), 12345u);
}

TEST(FloodLog, CountsEveryOccurrenceFromManyThreads) {
  std::vector<std::string> lines;
  std::mutex mutex;
  FloodLog log("", "x", [&](std::string_view line) {
    std::lock_guard lock(mutex);
    lines.emplace_back(line);
  });
  std::vector<std::thread> threads;
  // 4 threads times 2500 calls make exactly 10000, so the fifth line depends on the very last
  // call: one lost count would leave four lines.
  for (int t = 0; t < 4; ++t)
    threads.emplace_back([&] {
      for (int i = 0; i < 2500; ++i) log.record([] { return std::string("first"); });
    });
  // After the joins no other thread touches lines, so it is read below without the mutex.
  for (auto& thread : threads) thread.join();
  EXPECT_EQ(log.count(), 10000u);
  EXPECT_EQ(lines.size(), 5u);  // the first, then 10, 100, 1000 and 10000
}

}  // namespace
}  // namespace dovra
