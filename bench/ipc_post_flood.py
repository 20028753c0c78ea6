#!/usr/bin/python3
"""What a frame's flood of large POSTs to the `ipc` scheme costs the UI process: dovra
beside a bare WebKitGTK window that registers the same scheme the same way.

The `ipc` scheme carries no calls, and dovra answers its requests 404 without reading them;
but a request that reaches the scheme handler has had its whole body copied into the UI
process first. dovra's bridge module cancels such requests in the web process, so they
should cost the UI process nothing; the bare window (bench/anchor/bare_window.c with
--ipc-scheme) shows what WebKit itself makes a program with such a scheme pay.

The front-end page ("/", 127.0.0.1:18471) holds a frame of another origin
(localhost:18471), which waits until the bench has read its first figures and then sends
--posts POSTs of --mib MiB each to ipc://localhost/ at once, and reports when all have
settled. In one test session (Xvfb, openbox, private bus, throw-away HOME, the fixture
server), one unmeasured launch of each program, then --runs rounds in a rotated order. Per
launch, over the flood (from just before it to --settle seconds after its last answer):

- CPU time of the UI process's main thread (/proc/<pid>/task/<pid>/stat, utime + stime)
  and of the whole UI process (every thread: WebKit's IPC thread takes the bodies in);
- growth of the UI process's peak memory (VmHWM), and the peak itself afterwards;
- the flood's wall time as the frame saw it.

Printed: min / median / max of each with the median of per-run ratios to the bare window,
and the median main-thread CPU of each program beyond the bare window's (WebKit's floor).

    /usr/bin/python3 bench/ipc_post_flood.py --dovra build/test/dovra --runs 5
    # also an older build (its dovra with web-extensions/ beside it):
    /usr/bin/python3 bench/ipc_post_flood.py --dovra build/test/dovra --compare base=/tmp/base/dovra
    # a quick check that the bench still works (the tests run it so):
    /usr/bin/python3 bench/ipc_post_flood.py --dovra build/test/dovra --runs 1 --posts 2 --mib 1
"""
import argparse
import os
import statistics
import sys
import time

from programs import (alternate, bare_window_beside, harness, print_table, running,
                      window_bench_figures, write_json)

PAGE = """<!doctype html>
<html><head><meta charset="utf-8"><title>ipc post flood bench</title></head>
<body><iframe src="http://localhost:18471/flood-frame.html"></iframe></body></html>
"""

# Waits for /flood-go (404 until the bench adds it), then floods.
FRAME = """<!doctype html>
<html><head><meta charset="utf-8"></head><body><script>
  const say = (report) => fetch("/report", {method: "POST", body: JSON.stringify(report)});
  const wait = (ms) => new Promise((resolve) => setTimeout(resolve, ms));
  addEventListener("load", async () => {
    await say({kind: "frame-ready"});
    while (!(await fetch("/flood-go").then((r) => r.ok, () => false))) await wait(50);
    const body = new Uint8Array(MIB << 20);
    const start = performance.now();
    const posts = [];
    for (let i = 0; i < POSTS; i++)
      posts.push(fetch("ipc://localhost/", {method: "POST", body}).then(() => "answered", () => "failed"));
    const outcomes = await Promise.all(posts);
    await say({kind: "flooded", ms: performance.now() - start, outcomes});
  });
</script></body></html>
"""


def launch_once(session, label, argv, settle_s):
    server = session.server
    server.pages.pop("/flood-go", None)
    before = server.report_count()
    with running(session, label, argv) as proc:
        server.wait_for_report("frame-ready", after=before, timeout=60)
        time.sleep(settle_s)  # start-up's own work done
        main0, all0 = harness.process_cpu_ms(proc.pid, proc.pid), harness.process_cpu_ms(proc.pid)
        hwm0 = harness.memory_kib(proc.pid, "VmHWM")
        server.add_page("/flood-go", "go", content_type="text/plain")
        flooded = server.wait_for_report("flooded", after=before, timeout=300)
        time.sleep(settle_s)
        main1, all1 = harness.process_cpu_ms(proc.pid, proc.pid), harness.process_cpu_ms(proc.pid)
        hwm1 = harness.memory_kib(proc.pid, "VmHWM")
    if "answered" in flooded["outcomes"]:
        sys.exit(f"ipc_post_flood: a POST to the ipc scheme was answered in {label}: "
                 f"{flooded['outcomes']}")
    return {
        "main_cpu_ms": main1 - main0,
        "ui_cpu_ms": all1 - all0,
        "hwm_growth_mib": (hwm1 - hwm0) / 1024,
        "hwm_mib": hwm1 / 1024,
        "flood_ms": flooded["ms"],
    }


METRICS = [
    ("main_cpu_ms", "UI main thread CPU over the flood, ms", "{:.0f}"),
    ("ui_cpu_ms", "UI process CPU (all threads) over the flood, ms", "{:.0f}"),
    ("hwm_growth_mib", "UI process VmHWM growth over the flood, MiB", "{:.1f}"),
    ("hwm_mib", "UI process VmHWM after the flood, MiB", "{:.1f}"),
    ("flood_ms", "the flood's wall time in the frame, ms", "{:.0f}"),
]


def main():
    parser = argparse.ArgumentParser(description=__doc__,
                                     formatter_class=argparse.RawDescriptionHelpFormatter)
    parser.add_argument("--dovra", required=True, help="the dovra binary of the test build")
    parser.add_argument("--bare-window", help="default: bench/bare_window beside --dovra")
    parser.add_argument("--compare", action="append", default=[], metavar="LABEL=DOVRA",
                        help="another dovra binary to measure too (repeatable)")
    parser.add_argument("--runs", type=int, default=5)
    parser.add_argument("--posts", type=int, default=6)
    parser.add_argument("--mib", type=int, default=64, help="size of each POST's body")
    parser.add_argument("--settle", type=float, default=1.0,
                        help="seconds before the flood and after its last answer")
    parser.add_argument("--json", help="also write the figures to this file")
    args = parser.parse_args()

    dovra = os.path.abspath(args.dovra)
    bare = os.path.abspath(args.bare_window) if args.bare_window else bare_window_beside(dovra)
    under_test = [("bare", [bare, "--ipc-scheme", harness.FRONT_END_URL]), ("dovra", [dovra])]
    for entry in args.compare:
        label, _, path = entry.partition("=")
        if not label or not path:
            sys.exit(f"--compare {entry!r}: expected LABEL=PATH")
        under_test.append((label, [os.path.abspath(path)]))

    frame = FRAME.replace("MIB", str(args.mib)).replace("POSTS", str(args.posts))
    with harness.Session() as session:
        session.server.add_page("/", PAGE)
        session.server.add_page("/flood-frame.html", frame)
        results, (load_before, load_after) = alternate(
            under_test, args.runs,
            lambda label, argv, timed: launch_once(session, label, argv, args.settle),
            lambda f: (f"main {f['main_cpu_ms']:.0f} ms, all threads {f['ui_cpu_ms']:.0f} ms, "
                       f"VmHWM +{f['hwm_growth_mib']:.1f} MiB"))

    labels = [label for label, _ in under_test]
    print(f"\n{args.posts} x {args.mib} MiB POSTs to ipc:// from a frame, {args.runs} runs "
          f"(loadavg {load_before:.2f} -> {load_after:.2f})")
    print_table(results, labels, METRICS, args.runs)
    floor = statistics.median(r["main_cpu_ms"] for r in results["bare"])
    print("\nUI main thread CPU beyond the bare window's (median), ms")
    for label in labels[1:]:
        own = statistics.median(r["main_cpu_ms"] for r in results[label])
        print(f"  {label:8s} {own - floor:+.0f}")
    if args.json:
        write_json(args.json, window_bench_figures(results, args.runs, posts=args.posts,
                                                   mib=args.mib))


if __name__ == "__main__":
    main()
