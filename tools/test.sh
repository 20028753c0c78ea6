#!/usr/bin/env bash
# Sets up, builds and runs every test: a short smoke run of each fuzzer, then the unit
# tests, the end-to-end tests in real WebKit under Xvfb and the macOS backend's compile check.
set -euo pipefail
cd "$(dirname "$0")/.."

tools/setup.sh
jobs=$(nproc)

# Fuzzers (clang with ASan + UBSan): a brief run of each, as a smoke check.
cmake --preset fuzz >/dev/null
cmake --build --preset fuzz -j "$jobs"
ctest --test-dir build/fuzz --output-on-failure

# Everything else, in the test variant (front end on a loopback fixture server).
cmake --preset test >/dev/null
cmake --build --preset test -j "$jobs"
ctest --test-dir build/test --output-on-failure -j 1
