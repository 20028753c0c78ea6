#!/usr/bin/python3
"""The web process killed again and again, then the application itself killed.

1. dovra runs on the driver page. --kills times in a row, every WebKitWebProcess of dovra
   gets SIGKILL; each time the window must load the page again (a new document reports its
   load) and the new document's bridge must answer plugin:app|version.
2. dovra itself gets SIGKILL, which leaves its single-instance socket file behind. A new
   launch must take the stale socket over and run as the instance: its page loads and
   answers, and a later launch with a link hands over to it (ends with status 0), and the
   link reaches the page exactly once. One window titled "dovra" at the end.

Printed: how long each reload took (kill -> the new document's load report), the web
processes left, and the new instance's start.

    /usr/bin/python3 bench/load/web_process_kill.py --dovra build/test/dovra
"""
import os
import signal
import time

from common import (LINK_LISTENER, LinkTally, LoadRun, check, delivered_links, dovra_windows,
                    driver_page, failed_launches, harness, later_launches, percentile,
                    print_figures, return_link, still_serving)


def kill_web_processes(run, session, dovra, page):
    """SIGKILL to every web process; returns the next document's Page and the seconds
    from the kill to its load report."""
    pids = dovra.web_processes()
    check(pids, "dovra has no web process to kill")
    after = session.server.report_count()
    killed_at = time.monotonic()
    for pid in pids:
        os.kill(pid, signal.SIGKILL)
    reloaded = run.wait_for_load(session, dovra, after)
    seconds = time.monotonic() - killed_at
    check(reloaded.doc != page.doc, "the page did not load again after its web process died")
    return reloaded, seconds, pids


def body(run, session):
    args = run.args
    page_text = driver_page(LINK_LISTENER)
    dovra, page = run.launch(session, page_text)
    page.version()

    reloads, killed = [], []
    for i in range(args.kills):
        page, seconds, pids = kill_web_processes(run, session, dovra, page)
        reloads.append(seconds)
        killed.extend(pids)
        check(dovra.running(), f"dovra ended after the web process was killed {i + 1} times: "
                               f"status {dovra.proc.returncode}")
        still_serving(dovra, page)
    left = dovra.web_processes()
    check(not set(left) & set(killed), f"killed web processes are still there: {left}")

    # The application itself, with no chance to clean up.
    dovra.children()  # remembered, so that end() also ends its WebKit processes
    os.kill(dovra.pid, signal.SIGKILL)
    dovra.wait()
    dovra.end()
    check(os.path.lexists(harness.SINGLE_INSTANCE_SOCKET),
          "the killed application left no socket file: there is no stale socket to take over")

    started = time.monotonic()
    instance, page = run.launch(session, page_text)
    start_s = time.monotonic() - started
    page.value("return await window.listening;")
    still_serving(instance, page)
    launches = later_launches(session, [[return_link(0)]], 1, time.monotonic() + 60)
    problems = failed_launches(launches, 1)
    check(not problems, "the later launch did not hand over to the new instance: "
                        + "; ".join(problems))
    links = delivered_links(page, 1, time.monotonic() + 30)
    tally = LinkTally(links, [0])
    check(not tally.problems(), "the new instance's page: " + "; ".join(tally.problems()))
    still_serving(instance, page)
    windows = dovra_windows(session)
    check(len(windows) == 1, f"windows titled dovra at the end: {windows}")

    print_figures(f"the web process killed {args.kills} times, then the application", [
        ("reloads that answered", f"{len(reloads)} of {args.kills}"),
        ("kill -> reloaded page, p50 / max",
         f"{percentile(reloads, .5) * 1000:.0f} / {max(reloads) * 1000:.0f} ms"),
        ("web processes killed / left", f"{len(killed)} / {len(left)}"),
        ("new launch over the stale socket -> its page loaded", f"{start_s * 1000:.0f} ms"),
        ("later launch handed over to the new instance", "yes, its link arrived once"),
    ])


if __name__ == "__main__":
    LoadRun(__doc__, sizes=[
        ("--kills", 10, "times the web process is killed"),
    ]).main(body)
