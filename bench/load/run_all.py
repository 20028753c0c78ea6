#!/usr/bin/python3
"""Runs every load and fault run of bench/load/ one after another and sums up.

Each run is its own program (see bench/load/README.md); this passes --dovra on, with the
default sizes or, with --quick, small ones for a try while developing. The exit status is 1
when any run failed; the runs' own output says why.

    /usr/bin/python3 bench/load/run_all.py --dovra build/test/dovra
    /usr/bin/python3 bench/load/run_all.py --quick
    /usr/bin/python3 bench/load/run_all.py --only launches socket_flood
"""
import argparse
import os
import subprocess
import sys
import time

HERE = os.path.dirname(os.path.abspath(__file__))
sys.path.insert(0, HERE)

from common import DEFAULT_DOVRA  # noqa: E402

# Each run with the sizes of a quick try.
RUNS = [
    ("invocations", ["--calls", "5000", "--first", "1000"]),
    ("launches", ["--launches", "50"]),
    ("socket_flood", ["--launches", "10", "--quiet-launches", "5", "--garbage", "200",
                      "--oversized", "1", "--half-closed", "20", "--silent", "2",
                      "--deadline", "40", "--drain", "20"]),
    ("forged_messages", ["--messages", "5000", "--huge-every", "250"]),
    ("notification_burst", ["--notifications", "200", "--bursts", "2", "--calls", "500"]),
    ("web_process_kill", ["--kills", "3"]),
]


def main():
    parser = argparse.ArgumentParser(description=__doc__,
                                     formatter_class=argparse.RawDescriptionHelpFormatter)
    parser.add_argument("--dovra", default=DEFAULT_DOVRA,
                        help="the dovra binary of the test build (default: %(default)s)")
    parser.add_argument("--quick", action="store_true", help="small sizes, for a try")
    parser.add_argument("--only", nargs="+", choices=[name for name, _ in RUNS],
                        help="just these runs")
    args = parser.parse_args()

    outcomes = []
    for name, quick in RUNS:
        if args.only and name not in args.only:
            continue
        argv = ["/usr/bin/python3", os.path.join(HERE, name + ".py"), "--dovra", args.dovra]
        if args.quick:
            argv += quick
        print(f"\n===== {name} {' '.join(argv[4:])}", flush=True)
        started = time.monotonic()
        status = subprocess.call(argv)
        outcomes.append((name, status, time.monotonic() - started))

    print("\n===== summary")
    for name, status, seconds in outcomes:
        print(f"  {name:20s} {'passed' if status == 0 else f'FAILED (status {status})':20s} "
              f"{seconds:6.0f} s")
    sys.exit(0 if all(status == 0 for _, status, _ in outcomes) else 1)


if __name__ == "__main__":
    main()
