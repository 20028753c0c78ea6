// A diagnostic line that outside input could repeat without end (a page posting thousands
// of messages a second): the first one is written in full, later ones are only counted,
// with one line at every power of ten, so the log grows with the number of digits of the
// count and never with the flood.
#pragma once

#include <atomic>
#include <cstdint>
#include <functional>
#include <string>
#include <string_view>

namespace dovra {

class FloodLog {
 public:
  using Sink = std::function<void(std::string_view line)>;

  // The count line reads `prefix`, the count, then `what` ("dovra: ", "calls dropped"):
  // "dovra: 100 calls dropped so far". The default sink is standard error.
  FloodLog(std::string prefix, std::string what, Sink sink = {});

  // One occurrence; `firstLine` makes the full line, only for the first one.
  void record(const std::function<std::string()>& firstLine);

  uint64_t count() const { return count_.load(std::memory_order_relaxed); }

 private:
  std::string prefix_;
  std::string what_;
  Sink sink_;
  std::atomic<uint64_t> count_ = 0;
};

}  // namespace dovra
