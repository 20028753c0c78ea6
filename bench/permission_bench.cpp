// One permission check: origin classification and access resolution for one call.
#include <benchmark/benchmark.h>

#include "permissions/permission_tables.h"

namespace dovra {
namespace {

struct Setup {
  url::Url frontEnd = url::Url::parse("https://dovraapp.io/").value();
  PermissionTables tables = buildPermissionTables(frontEnd);
  CustomSchemeRegistry schemes;
  OriginRules rules;
  Setup() {
    schemes.add("ipc");
    rules.frontEndUrl = frontEnd;
    rules.customSchemes = &schemes;
  }
};

void check(benchmark::State& state, const char* pageUrl, const char* command, bool expected) {
  Setup setup;
  auto page = url::Url::parse(pageUrl).value();
  for (auto _ : state) {
    auto origin = classifyOrigin(page, setup.rules);
    auto access = resolveCommandAccess(setup.tables, command, "main", "main", origin);
    benchmark::DoNotOptimize(access);
    if (access.has_value() != expected) state.SkipWithError("unexpected answer");
  }
}

// The hosted page (local) calling a command with one grant, and one with two.
BENCHMARK_CAPTURE(check, local_window_title, "https://dovraapp.io/inbox", "plugin:window|title",
                  true);
BENCHMARK_CAPTURE(check, local_notify, "https://dovraapp.io/inbox", "plugin:notification|notify",
                  true);
// A remote page on the hosted host: the remote grant's URL pattern is tested.
BENCHMARK_CAPTURE(check, remote_notify_hosted_host_other_port, "https://dovraapp.io:8443/inbox",
                  "plugin:notification|notify", false);
BENCHMARK_CAPTURE(check, remote_notify_other_origin, "https://evil.example/",
                  "plugin:notification|notify", false);
// Refusals: a name the table lacks, and a page over http.
BENCHMARK_CAPTURE(check, refused_unknown_name, "https://dovraapp.io/", "plugin:shell|open", false);
BENCHMARK_CAPTURE(check, refused_http, "http://dovraapp.io/", "plugin:notification|notify", false);

// The loopback front end of the test build: its hosted origin is https://127.0.0.1.
void remoteGrant(benchmark::State& state) {
  auto frontEnd = url::Url::parse("http://127.0.0.1:18471/").value();
  auto tables = buildPermissionTables(frontEnd);
  auto page = url::Url::parse("https://127.0.0.1/app").value();
  auto origin = PageOrigin::remote(page);
  for (auto _ : state) {
    auto access =
        resolveCommandAccess(tables, "plugin:notification|notify", "main", "main", origin);
    benchmark::DoNotOptimize(access);
    if (!access) state.SkipWithError("unexpected refusal");
  }
}
BENCHMARK(remoteGrant);

}  // namespace
}  // namespace dovra

BENCHMARK_MAIN();
