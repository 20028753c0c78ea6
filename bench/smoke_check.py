#!/usr/bin/python3
"""Runs one Google Benchmark program briefly and fails when any of its benchmarks reported
an error (a benchmark that stops with SkipWithError still exits with status 0), so that a
bench whose expectations no longer match the code is noticed by the tests, not by the
next person who runs it.

    bench/smoke_check.py build/test/bench/bridge_bench
"""
import json
import subprocess
import sys


def failures(benchmarks):
    """"name: message" of each benchmark of a --benchmark_format=json report that failed."""
    return [f"{b['name']}: {b['error_message']}" for b in benchmarks if b.get("error_occurred")]


def main():
    if len(sys.argv) != 2:
        sys.exit("usage: smoke_check.py BENCH_PROGRAM")
    done = subprocess.run([sys.argv[1], "--benchmark_min_time=0.001", "--benchmark_format=json"],
                          capture_output=True, text=True)
    if done.returncode != 0:
        sys.exit(f"{sys.argv[1]} exited with status {done.returncode}:\n{done.stderr[-4000:]}")
    benchmarks = json.loads(done.stdout)["benchmarks"]
    failed = failures(benchmarks)
    if failed or not benchmarks:
        sys.exit("benchmarks failed:\n  " + "\n  ".join(failed or ["none ran"]))
    print(f"{len(benchmarks)} benchmarks ran")


if __name__ == "__main__":
    main()
