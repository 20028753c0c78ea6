#!/usr/bin/env bash
# Sets up, builds and runs every test: unit tests, end-to-end tests in real WebKit under
# Xvfb, a short smoke run of each fuzzer, and the macOS backend's compile check.
set -euo pipefail
cd "$(dirname "$0")/.."

tools/setup.sh
jobs=$(nproc)

cmake --preset test >/dev/null
cmake --build --preset test -j "$jobs"
ctest --test-dir build/test --output-on-failure -j 1

cmake --preset fuzz >/dev/null
cmake --build --preset fuzz -j "$jobs"
ctest --test-dir build/fuzz --output-on-failure
