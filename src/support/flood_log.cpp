/*
 * Counts occurrences in one atomic counter and writes a line for the first and for each power of
 * ten.
 */
#include "support/flood_log.h"

#include <cstdio>
#include <utility>

namespace dovra {
namespace {

bool isPowerOfTen(uint64_t n) {
  while (n >= 10 && n % 10 == 0) n /= 10;
  return n == 1;
}

}  // namespace

FloodLog::FloodLog(std::string prefix, std::string what, Sink sink)
    : prefix_(std::move(prefix)), what_(std::move(what)), sink_(std::move(sink)) {
  if (!sink_)
    sink_ = [](std::string_view line) {
      std::fprintf(stderr, "%.*s\n", static_cast<int>(line.size()), line.data());
    };
}

void FloodLog::record(const std::function<std::string()>& firstLine) {
  // fetch_add returns the count before the addition, so concurrent callers get different n and a
  // given power is logged once.
  uint64_t n = count_.fetch_add(1, std::memory_order_relaxed) + 1;
  if (n == 1) {
    sink_(firstLine() + " (more are counted, not logged)");
  } else if (isPowerOfTen(n)) {
    sink_(prefix_ + std::to_string(n) + " " + what_ + " so far");
  }
}

}  // namespace dovra
