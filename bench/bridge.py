#!/usr/bin/python3
"""Bridge round trips of dovra beside a bare WebKitGTK window with one message handler.

Both programs load bench/bridge_bench.html from the fixture server in one test session
(Xvfb with openbox, private session bus, throw-away HOME) and make the same calls: N one
after another, then N with K in flight, each answered "1.6.3". dovra's go through the whole
bridge (page half, private half, key and permission check, the app|version command); the
bare window's go straight to its handler. Each run launches both programs in a rotated
order, after one untimed warm-up launch of each. Printed: round trips per second and the
CPU time per round trip of each program's UI, web and network processes, with the median
of the per-run ratios to the bare window.

    /usr/bin/python3 bench/bridge.py --dovra build/test/dovra --runs 5
"""
import argparse
import json
import os
import sys

from programs import (alternate, bare_window_beside, cpu_ms, harness, print_table, programs,
                      running, window_bench_figures, write_json)

HERE = os.path.dirname(os.path.abspath(__file__))

METRICS = [
    ("seq_rps", "round trips/s, one after another", "{:.0f}"),
    ("par_rps", "round trips/s, {k} in flight", "{:.0f}"),
    ("seq_cpu_us", "CPU us per round trip, one after another (all processes)", "{:.0f}"),
    ("par_cpu_us", "CPU us per round trip, {k} in flight (all processes)", "{:.0f}"),
]


def page(config):
    with open(os.path.join(HERE, "bridge_bench.html"), encoding="utf-8") as f:
        text = f.read()
    marker = "/*CONFIG*/ { n: 10000, inflight: 64, warmup: 200, mode: 'dovra' }"
    if marker not in text:
        sys.exit("bridge_bench.html has lost its CONFIG marker")
    return text.replace(marker, json.dumps(config))


def measure(session, label, argv, n):
    server = session.server
    before = server.report_count()
    with running(session, label, argv) as proc:
        cpu = {}
        for kind in ("start", "mid", "done"):
            report = server.wait_for_report(kind, after=before, timeout=600)
            cpu[kind] = cpu_ms(proc.pid)
    if report["error"] or report["okSeq"] != n or report["okPar"] != n:
        sys.exit(f"{label}: the calls did not all succeed: {report}")
    return {
        "seq_rps": n / report["seqMs"] * 1000,
        "par_rps": n / report["parMs"] * 1000,
        "seq_cpu_us": (cpu["mid"] - cpu["start"]) * 1000 / n,
        "par_cpu_us": (cpu["done"] - cpu["mid"]) * 1000 / n,
    }


def main():
    parser = argparse.ArgumentParser(description=__doc__,
                                     formatter_class=argparse.RawDescriptionHelpFormatter)
    parser.add_argument("--dovra", required=True, help="the dovra binary of the test build")
    parser.add_argument("--runs", type=int, default=5)
    parser.add_argument("--n", type=int, default=10000)
    parser.add_argument("--inflight", type=int, default=64)
    parser.add_argument("--warmup", type=int, default=200)
    parser.add_argument("--json", help="also write the figures to this file")
    args = parser.parse_args()

    dovra = os.path.abspath(args.dovra)
    under_test = programs(dovra, bare_window_beside(dovra))
    config = {"n": args.n, "inflight": args.inflight, "warmup": args.warmup}
    with harness.Session() as session:
        session.server.add_page("/", page({**config, "mode": "dovra"}))
        session.server.add_page("/bare", page({**config, "mode": "bare"}))
        results, (load_before, load_after) = alternate(
            under_test, args.runs,
            lambda label, argv, timed: measure(session, label, argv, args.n),
            lambda f: f"{f['seq_rps']:.0f}/s one by one, "
                      f"{f['par_rps']:.0f}/s {args.inflight} in flight")

    print(f"\nruns={args.runs} n={args.n} in flight={args.inflight} warm-up={args.warmup}  "
          f"loadavg before={load_before:.2f} after={load_after:.2f}")
    metrics = [(key, title.format(k=args.inflight), fmt) for key, title, fmt in METRICS]
    print_table(results, [label for label, _ in under_test], metrics, args.runs)
    if args.json:
        write_json(args.json, window_bench_figures(results, args.runs, n=args.n,
                                                   inflight=args.inflight))


if __name__ == "__main__":
    main()
