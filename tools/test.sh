#!/usr/bin/env bash
# Sets up, builds and runs every test:
#   1. a short smoke run of each fuzzer;
#   2. the unit tests, the end-to-end tests in real WebKit under Xvfb, the macOS
#      backend's compile check and the portability check (gcc);
#   3. every unit test under AddressSanitizer + UndefinedBehaviorSanitizer (leak checking on),
#      built as macOS builds the core: clang 16 and libc++ 16, GoogleTest from its source,
#      ICU through our own declarations (this is also the clang build of the core, the Linux
#      backend and the tests; the benchmarks are built and smoke-run in stage 2);
#   4. the concurrency-heavy unit tests under ThreadSanitizer (clang);
#   5. the Debian package: built from the release preset, validated, unpacked and checked
#      (packaging/linux/check_package.sh).
# Each stage prints how long it took.
set -euo pipefail
cd "$(dirname "$0")/.."

jobs=$(nproc)

# stage NAME COMMAND...: runs one stage and reports its time.
stage() {
  local name=$1 start=$SECONDS
  shift
  echo "== test.sh: $name"
  "$@"
  echo "== test.sh: $name took $((SECONDS - start)) s"
}

fuzz() {
  cmake --preset fuzz >/dev/null
  cmake --build --preset fuzz -j "$jobs"
  # Each smoke run is one process on one core: two at a time halve the stage.
  ctest --test-dir build/fuzz --output-on-failure -j "$jobs"
}

# The test variant: front end on a loopback fixture server.
main_tests() {
  cmake --preset test >/dev/null
  cmake --build --preset test -j "$jobs"
  # The unit tests (no display, one process each) two at a time; then the rest one at a time:
  # the end-to-end tests and the window benches' smoke runs share one virtual display's lock.
  ctest --test-dir build/test --output-on-failure -j "$jobs" -L gtest
  ctest --test-dir build/test --output-on-failure -j 1 -LE gtest
}

# The presets build only the test executables each sanitizer runs.
sanitized() {
  cmake --preset "$1" >/dev/null
  cmake --build --preset "$1" -j "$jobs"
  ctest --preset "$1" -j "$jobs"
}

total=$SECONDS
stage setup tools/setup.sh
stage fuzzers fuzz
stage "unit and end-to-end tests" main_tests
stage "unit tests under ASan + UBSan" sanitized asan
stage "concurrency tests under TSan" sanitized tsan
stage packaging packaging/linux/check_package.sh
echo "== test.sh: everything took $((SECONDS - total)) s"
