#!/usr/bin/python3
"""Start-up time and UI-process memory of dovra beside a bare WebKitGTK window.

Both programs load the same page from the fixture server (127.0.0.1:18471, the front-end URL
of the test build) in one session: the same Xvfb display with openbox, private session bus
and throw-away HOME as the end-to-end tests. Each run launches every program once, in a
rotated order, after one untimed warm-up launch of each.

- start-up: wall clock taken just before the launch, against the page's
  performance.timeOrigin + performance.now() at DOMContentLoaded (POSTed to /report);
- memory: VmHWM and VmRSS of the UI process (from /proc) when the DOMContentLoaded report
  arrives, and VmRSS once more after the page has settled.

The bare window is bench/anchor/bare_window.c (target bare_window, built beside dovra).
Run under nothing special: the session brings its own display.

    /usr/bin/python3 bench/startup.py --dovra build/test/dovra --runs 7
"""
import argparse
import os
import shutil
import sys
import time

from programs import (alternate, bare_window_beside, harness, print_table, programs, running,
                      window_bench_figures, write_json)

PAGE = """<!doctype html>
<html><head><meta charset="utf-8"><title>start-up bench</title></head>
<body><p>start-up bench</p><script>
  document.addEventListener("DOMContentLoaded", function () {
    fetch("/report", {method: "POST", body: JSON.stringify({
      kind: "dcl", dclEpochMs: performance.timeOrigin + performance.now()})});
  });
</script></body></html>
"""


def launch_once(session, label, argv, settle_s):
    server = session.server
    before = server.report_count()
    t0_ns = time.time_ns()
    with running(session, label, argv) as proc:
        report = server.wait_for_report("dcl", after=before, timeout=60)
        at_dcl = {k: harness.memory_kib(proc.pid, k) for k in ("VmHWM", "VmRSS")}
        time.sleep(settle_s)
        settled_rss = harness.memory_kib(proc.pid, "VmRSS")
    return {
        "startup_ms": report["dclEpochMs"] - t0_ns / 1e6,
        "hwm_dcl_mib": at_dcl["VmHWM"] / 1024,
        "rss_dcl_mib": at_dcl["VmRSS"] / 1024,
        "rss_settled_mib": settled_rss / 1024,
    }


METRICS = [
    ("startup_ms", "launch -> DOMContentLoaded, ms", "{:.0f}"),
    ("hwm_dcl_mib", "UI process VmHWM at DOMContentLoaded, MiB", "{:.1f}"),
    ("rss_dcl_mib", "UI process VmRSS at DOMContentLoaded, MiB", "{:.1f}"),
    ("rss_settled_mib", "UI process VmRSS after settling, MiB", "{:.1f}"),
]


def main():
    parser = argparse.ArgumentParser(description=__doc__,
                                     formatter_class=argparse.RawDescriptionHelpFormatter)
    parser.add_argument("--dovra", required=True, help="the dovra binary of the test build")
    parser.add_argument("--runs", type=int, default=7)
    parser.add_argument("--settle", type=float, default=1.0,
                        help="seconds after DOMContentLoaded before the settled VmRSS")
    parser.add_argument("--json", help="also write the figures to this file")
    args = parser.parse_args()

    dovra = os.path.abspath(args.dovra)
    under_test = programs(dovra, bare_window_beside(dovra))
    for tool in ("Xvfb", "openbox", "dbus-daemon"):
        if not shutil.which(tool):
            sys.exit(f"{tool} is missing: run tools/setup.sh")

    with harness.Session() as session:
        session.server.add_page("/", PAGE)
        session.server.add_page("/bare", PAGE)
        # The untimed first launch warms the page cache and the profile directories.
        results, (load_before, load_after) = alternate(
            under_test, args.runs,
            lambda label, argv, timed: launch_once(session, label, argv,
                                                   args.settle if timed else 0),
            lambda f: f"start-up {f['startup_ms']:.0f} ms  HWM {f['hwm_dcl_mib']:.1f} MiB  "
                      f"RSS settled {f['rss_settled_mib']:.1f} MiB")

    print(f"\nruns={args.runs}  loadavg before={load_before:.2f} after={load_after:.2f}")
    print_table(results, [label for label, _ in under_test], METRICS, args.runs)
    if args.json:
        write_json(args.json, window_bench_figures(results, args.runs))


if __name__ == "__main__":
    main()
