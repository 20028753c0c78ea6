#!/usr/bin/python3
"""What WebKit's sandbox costs dovra: start-up and memory with the sandbox on against off.

dovra turns the sandbox on by itself and reads no switch of its own. For the "off" runs
this bench sets WebKit's own switch, WEBKIT_DISABLE_SANDBOX_THIS_IS_DANGEROUS=1, in dovra's
environment: WebKit then starts its web process directly, without bubblewrap and the D-Bus
proxy. dovra's own check of the system (a run of bwrap and a trial start of the D-Bus proxy,
beside the start-up) happens in both arms. Each launch is checked: "on" must have its web process in a mount namespace of
its own, "off" in dovra's.

In one test session (Xvfb, openbox, private bus, throw-away HOME, the fixture server): one
untimed launch of each, then --runs rounds, alternating which goes first.

- start-up: wall clock just before the launch, against the page's DOMContentLoaded
  (performance.timeOrigin + performance.now(), POSTed to /report);
- memory: PSS (/proc/<pid>/smaps_rollup) of dovra and every process below it (UI, web,
  network, and bwrap and xdg-dbus-proxy when sandboxed), summed, --settle seconds after
  DOMContentLoaded.

Printed: min / median / max of each, and the ratio of the medians (on / off).

    /usr/bin/python3 bench/sandbox_price.py --dovra build/test/dovra --runs 5
"""
import argparse
import os
import statistics
import sys
import time

from programs import harness, pss_kib, running, webkit_sandboxed

PAGE = """<!doctype html>
<html><head><meta charset="utf-8"><title>sandbox bench</title></head>
<body><p>sandbox bench</p><script>
  document.addEventListener("DOMContentLoaded", function () {
    fetch("/report", {method: "POST", body: JSON.stringify({
      kind: "dcl", dclEpochMs: performance.timeOrigin + performance.now()})});
  });
</script></body></html>
"""

ARMS = [("on", {}), ("off", {"WEBKIT_DISABLE_SANDBOX_THIS_IS_DANGEROUS": "1"})]


def launch_once(session, dovra, arm, env, settle_s):
    server = session.server
    before = server.report_count()
    t0_ns = time.time_ns()
    with running(session, "dovra", [dovra], env) as proc:
        report = server.wait_for_report("dcl", after=before, timeout=60)
        time.sleep(settle_s)
        tree = [proc.pid] + harness.descendant_pids(proc.pid)
        sandboxed = webkit_sandboxed(proc.pid, tree)
        if sandboxed != (arm == "on"):
            sys.exit(f"sandbox_price: the {arm!r} launch's web process is "
                     f"{'' if sandboxed else 'not '}in a mount namespace of its own")
        return {
            "startup_ms": report["dclEpochMs"] - t0_ns / 1e6,
            "pss_mib": sum(pss_kib(p) for p in tree) / 1024,
            "processes": len(tree),
        }


def main():
    parser = argparse.ArgumentParser(description=__doc__,
                                     formatter_class=argparse.RawDescriptionHelpFormatter)
    parser.add_argument("--dovra", required=True, help="the dovra binary of the test build")
    parser.add_argument("--runs", type=int, default=5)
    parser.add_argument("--settle", type=float, default=1.0,
                        help="seconds after DOMContentLoaded before memory is read")
    args = parser.parse_args()
    dovra = os.path.abspath(args.dovra)
    results = {arm: [] for arm, _ in ARMS}
    with harness.Session() as session:
        session.server.add_page("/", PAGE)
        load_before = os.getloadavg()[0]
        for arm, env in ARMS:
            launch_once(session, dovra, arm, env, args.settle)
        for run in range(args.runs):
            order = ARMS if run % 2 == 0 else ARMS[::-1]
            for arm, env in order:
                figures = launch_once(session, dovra, arm, env, args.settle)
                results[arm].append(figures)
                print(f"run {run} {arm:3s}: {figures['startup_ms']:.0f} ms, "
                      f"{figures['pss_mib']:.1f} MiB PSS, {figures['processes']} processes",
                      flush=True)
        load_after = os.getloadavg()[0]

    print(f"\nWebKit's sandbox on against off, {args.runs} runs each "
          f"(loadavg {load_before:.2f} -> {load_after:.2f})")
    for key, name in (("startup_ms", "launch -> DOMContentLoaded, ms"),
                      ("pss_mib", "PSS of all dovra's processes, MiB")):
        medians = {}
        for arm, _ in ARMS:
            values = [r[key] for r in results[arm]]
            medians[arm] = statistics.median(values)
            print(f"  {name:36s} {arm:3s}  min {min(values):7.1f}  median {medians[arm]:7.1f}"
                  f"  max {max(values):7.1f}")
        print(f"  {name:36s} on/off median ratio {medians['on'] / medians['off']:.3f}")


if __name__ == "__main__":
    main()
