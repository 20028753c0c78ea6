// The native path of one command call, from the wire text to the answer text: key check,
// reading the call, origin classification, permission check, service and command lookup,
// running a trivial main-thread command and encoding its answer.
#include <benchmark/benchmark.h>

#include "builtin/builtin_services.h"
#include "dispatch_app.h"

namespace dovra {
namespace {

using bench::kBenchKey;

// The services whose commands the benches call.
struct BenchApp : bench::DispatchApp {
  BenchApp() : DispatchApp({makePathService(), makeAppService(), makeWindowService()}) {}
};

// The call's two ids, which its answer repeats before the outcome.
constexpr std::string_view kCallIds = "123456789\n987654321\n";

std::string callText(std::string_view command, std::string_view body) {
  return std::string(kBenchKey) + "\np\n0abcdefghij\nhttps://dovraapp.io/inbox\n" +
         std::string(kCallIds) + "\"" + std::string(command) + "\"\n\nj\n" + std::string(body);
}

void oneCall(benchmark::State& state, const char* command, const char* body, const char* expected) {
  BenchApp bench;
  auto text = callText(command, body);
  std::string answer;
  for (auto _ : state) {
    bench.dispatcher.handle({.windowLabel = "main",
                             .webviewLabel = "main",
                             .text = text,
                             .reply = [&answer](std::string a) { answer = std::move(a); }});
    benchmark::DoNotOptimize(answer);
  }
  if (answer != std::string(kCallIds) + expected)
    state.SkipWithError(("unexpected answer: " + answer).c_str());
}

BENCHMARK_CAPTURE(oneCall, app_version, "plugin:app|version", "{}", "O\"1.6.3\"");
BENCHMARK_CAPTURE(oneCall, path_join, "plugin:path|join", R"({"paths":["a","b"]})", "O\"a/b\"");
BENCHMARK_CAPTURE(oneCall, refused, "plugin:shell|open", "{}",
                  "E\"Command plugin:shell|open not allowed by ACL\"");

}  // namespace
}  // namespace dovra

BENCHMARK_MAIN();
