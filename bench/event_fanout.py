#!/usr/bin/python3
"""Page-event fan-out: one raise heard by 1, 16 and 128 listeners of the same page.

dovra loads bench/event_fanout.html from the fixture server in a test session (Xvfb with
openbox, private session bus, throw-away HOME). For each listener count the page listens
that many times to one event, then raises it --emits times one after another, each raise
waiting until every listener has been called. Printed: microseconds per raise (min /
median / max over --runs launches) and per delivery. A raise is a round trip through the
bridge plus the deliveries, so its floor is one bare round trip (bench/bridge.py).

    /usr/bin/python3 bench/event_fanout.py --dovra build/test/dovra --runs 3
"""
import argparse
import json
import os
import statistics
import sys

from programs import harness, running, write_json

HERE = os.path.dirname(os.path.abspath(__file__))
LISTENER_COUNTS = [1, 16, 128]


def page(config):
    with open(os.path.join(HERE, "event_fanout.html"), encoding="utf-8") as f:
        text = f.read()
    marker = "/*CONFIG*/ { emits: 2000, warmup: 300, listeners: [1, 16, 128] }"
    if marker not in text:
        sys.exit("event_fanout.html has lost its CONFIG marker")
    return text.replace(marker, json.dumps(config))


def measure(session, dovra):
    before = session.server.report_count()
    with running(session, "dovra", [dovra]):
        report = session.server.wait_for_report("done", after=before, timeout=600)
    if report["error"] or len(report["results"]) != len(LISTENER_COUNTS):
        sys.exit(f"the event bench did not finish: {report}")
    return {r["listeners"]: r["msPerEmit"] * 1000 for r in report["results"]}


def main():
    parser = argparse.ArgumentParser(description=__doc__,
                                     formatter_class=argparse.RawDescriptionHelpFormatter)
    parser.add_argument("--dovra", required=True, help="the dovra binary of the test build")
    parser.add_argument("--runs", type=int, default=3)
    parser.add_argument("--emits", type=int, default=2000)
    parser.add_argument("--warmup", type=int, default=300)
    parser.add_argument("--json", help="also write the figures to this file")
    args = parser.parse_args()

    dovra = os.path.abspath(args.dovra)
    config = {"emits": args.emits, "warmup": args.warmup, "listeners": LISTENER_COUNTS}
    runs = []
    with harness.Session() as session:
        session.server.add_page("/", page(config))
        for run in range(args.runs):
            runs.append(measure(session, dovra))
            print(f"run {run} " + ", ".join(f"{n} listeners {us:.0f} us"
                                            for n, us in runs[-1].items()), file=sys.stderr)

    print(f"\nruns={args.runs} raises={args.emits} per listener count")
    print("us per raise until every listener ran (min / median / max), us per delivery")
    figures = {}
    for count in LISTENER_COUNTS:
        values = [r[count] for r in runs]
        median = statistics.median(values)
        figures[str(count)] = {"us_per_emit": median, "us_per_delivery": median / count}
        print(f"  {count:4d} listeners  {min(values):.0f} / {median:.0f} / {max(values):.0f}"
              f"   {median / count:.1f} us per delivery")
    if args.json:
        write_json(args.json, {"runs": args.runs, "emits": args.emits, "figures": figures})


if __name__ == "__main__":
    main()
