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

The bare window is ../shared/bench/rawbench.c, compiled into the build directory (it is
never copied into this repository). Run under nothing special: the session brings its own
display.

    /usr/bin/python3 bench/startup.py --dovra build/test/dovra --runs 7
"""
import argparse
import os
import shutil
import statistics
import subprocess
import sys
import time

HERE = os.path.dirname(os.path.abspath(__file__))
sys.path.insert(0, os.path.join(HERE, "..", "tests", "e2e"))

import harness  # noqa: E402

PAGE = """<!doctype html>
<html><head><meta charset="utf-8"><title>start-up bench</title></head>
<body><p>start-up bench</p><script>
  document.addEventListener("DOMContentLoaded", function () {
    fetch("/report", {method: "POST", body: JSON.stringify({
      kind: "dcl", dclEpochMs: performance.timeOrigin + performance.now()})});
  });
</script></body></html>
"""


def build_rawbench(shared_dir, build_dir):
    source = os.path.join(shared_dir, "bench", "rawbench.c")
    binary = os.path.join(build_dir, "rawbench")
    if os.path.exists(binary) and os.path.getmtime(binary) >= os.path.getmtime(source):
        return binary
    flags = subprocess.run(["pkg-config", "--cflags", "--libs", "webkit2gtk-4.1"],
                           check=True, capture_output=True, text=True).stdout.split()
    os.makedirs(build_dir, exist_ok=True)
    subprocess.run(["cc", "-O2", "-Wall", "-I", os.path.join(shared_dir, "bench"), "-o", binary,
                    source, *flags], check=True)
    return binary


def launch_once(session, label, argv, settle_s):
    server = session.server
    before = server.report_count()
    t0_ns = time.time_ns()
    proc = session.spawn(argv, cwd=session.home, stdout=subprocess.DEVNULL,
                         stderr=subprocess.DEVNULL)
    try:
        report = server.wait_for_report("dcl", after=before, timeout=60)
        at_dcl = {k: harness.memory_kib(proc.pid, k) for k in ("VmHWM", "VmRSS")}
        time.sleep(settle_s)
        settled_rss = harness.memory_kib(proc.pid, "VmRSS")
    finally:
        children = harness.child_pids(proc.pid)
        harness.end_process(proc)
        for pid in children:
            try:
                os.kill(pid, 9)
            except OSError:
                pass
        # Let the WebKit helpers go before the next launch.
        harness.wait_until(lambda: all(not os.path.exists(f"/proc/{p}") for p in children),
                           timeout=10, what=f"{label}'s children to end")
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
    parser.add_argument("--shared", default=os.path.join(HERE, "..", "..", "shared"),
                        help="the team's shared folder (holds bench/rawbench.c)")
    parser.add_argument("--build-dir", help="where rawbench is compiled (default: beside dovra)")
    parser.add_argument("--runs", type=int, default=7)
    parser.add_argument("--settle", type=float, default=1.0,
                        help="seconds after DOMContentLoaded before the settled VmRSS")
    args = parser.parse_args()

    dovra = os.path.abspath(args.dovra)
    rawbench = build_rawbench(os.path.abspath(args.shared),
                              os.path.abspath(args.build_dir or os.path.dirname(dovra)))
    url = harness.FRONT_END_URL
    programs = [("bare", [rawbench, "message", url]), ("dovra", [dovra])]
    for tool in ("Xvfb", "openbox", "dbus-daemon"):
        if not shutil.which(tool):
            sys.exit(f"{tool} is missing: run tools/setup.sh")

    results = {label: [] for label, _ in programs}
    with harness.Session() as session:
        session.server.add_page("/", PAGE)
        load_before = os.getloadavg()[0]
        for label, argv in programs:  # warm-up: page cache, profile directories
            launch_once(session, label, argv, 0)
        for run in range(args.runs):
            k = run % len(programs)
            for label, argv in programs[k:] + programs[:k]:
                figures = launch_once(session, label, argv, args.settle)
                figures["run"] = run
                results[label].append(figures)
                print(f"run {run} {label:6s} start-up {figures['startup_ms']:.0f} ms  "
                      f"HWM {figures['hwm_dcl_mib']:.1f} MiB  "
                      f"RSS settled {figures['rss_settled_mib']:.1f} MiB", file=sys.stderr)
                time.sleep(0.3)
        load_after = os.getloadavg()[0]

    print(f"\nruns={args.runs}  loadavg before={load_before:.2f} after={load_after:.2f}")
    anchor = programs[0][0]
    for key, title, fmt in METRICS:
        print(f"\n{title}   (min / median / max; median of per-run ratios to {anchor})")
        for label, _ in programs:
            values = [r[key] for r in results[label]]
            ratios = [r[key] / a[key] for r in results[label] for a in results[anchor]
                      if a["run"] == r["run"] and a[key]]
            print(f"  {label:6s} " + " / ".join(fmt.format(v) for v in
                                                (min(values), statistics.median(values),
                                                 max(values)))
                  + f"   ratio {statistics.median(ratios):.2f}x")


if __name__ == "__main__":
    main()
