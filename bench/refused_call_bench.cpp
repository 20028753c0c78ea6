// One refused call with a 24 MiB body: how long it takes until it is answered, how long the
// thread that hands it over (the UI's main thread in the program) spends on it, and how much
// memory it takes at its peak. The program hands a call this large to a worker unread, and
// judges it there before it reads its body; the second benchmark reads the body first on the
// calling thread (decodes its JSON, then judges), the order calls were once handled in, as
// the anchor that shows what the order saves.
#include <benchmark/benchmark.h>

#include <atomic>
#include <chrono>
#include <cstdlib>
#include <future>
#include <new>

#include "builtin/builtin_services.h"
#include "dispatch_app.h"
#include "support/json_nesting.h"

// Every allocation of the program is counted, to report the peak a call adds.
namespace {
std::atomic<size_t> liveBytes{0};
std::atomic<size_t> peakBytes{0};

void* counted(size_t size) {
  void* block = std::malloc(size + sizeof(std::max_align_t));
  if (block == nullptr) throw std::bad_alloc();
  *static_cast<size_t*>(block) = size;
  size_t now = liveBytes.fetch_add(size) + size;
  size_t peak = peakBytes.load();
  while (now > peak && !peakBytes.compare_exchange_weak(peak, now)) {
  }
  return static_cast<char*>(block) + sizeof(std::max_align_t);
}
void uncounted(void* pointer) noexcept {
  if (pointer == nullptr) return;
  char* block = static_cast<char*>(pointer) - sizeof(std::max_align_t);
  liveBytes.fetch_sub(*reinterpret_cast<size_t*>(block));
  std::free(block);
}
}  // namespace

void* operator new(size_t size) { return counted(size); }
void* operator new[](size_t size) { return counted(size); }
void operator delete(void* pointer) noexcept { uncounted(pointer); }
void operator delete[](void* pointer) noexcept { uncounted(pointer); }
void operator delete(void* pointer, size_t) noexcept { uncounted(pointer); }
void operator delete[](void* pointer, size_t) noexcept { uncounted(pointer); }

namespace dovra {
namespace {

constexpr size_t kBodyBytes = size_t{24} << 20;

// A call of a command no grant names, with a body of one 24 MiB string, as a page sends it.
std::string refusedCall() {
  std::string body = "{\"path\":\"" + std::string(kBodyBytes, 'x') + "\"}";
  return std::string(bench::kBenchKey) + "\np\n0abcdefghij\nhttps://dovraapp.io/\n1\n2\n" +
         "\"plugin:shell|open\"\n\nj\n" + body;
}

const std::string kRefusal = "1\n2\nE\"Command plugin:shell|open not allowed by ACL\"";

// One refused call after another; with `readFirst`, its body is decoded first, as it once
// was: no size bound, the nesting check, then the JSON parser.
void refusedCalls(benchmark::State& state, bool readFirst) {
  bench::DispatchApp bench({makeAppService()});
  const std::string text = refusedCall();
  std::string answer;
  size_t before = liveBytes.load();
  peakBytes = before;
  std::chrono::steady_clock::duration onCallingThread{};
  for (auto _ : state) {
    state.PauseTiming();
    std::string call = text;  // what the backend hands over, moved in
    auto answered = std::make_shared<std::promise<std::string>>();
    state.ResumeTiming();
    auto start = std::chrono::steady_clock::now();
    if (readFirst) {
      auto message = bridge::readWireMessage(call);
      auto wire = bridge::readWireCall(message->calls);
      bool deep = json_nesting::nestsDeeperThan(wire->body);
      auto body = nlohmann::json::parse(wire->body, nullptr, false);
      benchmark::DoNotOptimize(deep);
      benchmark::DoNotOptimize(body);
    }
    bench.dispatcher.handle({.windowLabel = "main",
                             .webviewLabel = "main",
                             .text = std::move(call),
                             .reply = [answered](std::string a) { answered->set_value(a); }});
    onCallingThread += std::chrono::steady_clock::now() - start;
    answer = answered->get_future().get();
  }
  state.counters["calling_thread_ms"] =
      benchmark::Counter(std::chrono::duration<double, std::milli>(onCallingThread).count(),
                         benchmark::Counter::kAvgIterations);
  state.counters["peak_MiB"] =
      static_cast<double>(peakBytes.load() - before) / static_cast<double>(1 << 20);
  if (answer != kRefusal) state.SkipWithError(("unexpected answer: " + answer).c_str());
}

void BM_RefusedCall_JudgedFirst(benchmark::State& state) { refusedCalls(state, false); }
BENCHMARK(BM_RefusedCall_JudgedFirst)->Unit(benchmark::kMillisecond)->UseRealTime();

// The anchor: the same call with its body decoded before it is judged.
void BM_RefusedCall_ReadFirst(benchmark::State& state) { refusedCalls(state, true); }
BENCHMARK(BM_RefusedCall_ReadFirst)->Unit(benchmark::kMillisecond)->UseRealTime();

}  // namespace
}  // namespace dovra

BENCHMARK_MAIN();
