#!/usr/bin/python3
"""The web process killed again and again, then the application itself killed.

1. dovra runs on the driver page. --kills times, every WebKitWebProcess of dovra gets
   SIGKILL, each time --spacing seconds after the page came back (beyond the window in which
   a second crash stops the reloading, 30 s); each time the window must load the page again
   (a new document reports its load) and the new document's bridge must answer
   plugin:app|version.
2. Two kills in quick succession: the first reloads the page, the second leaves the built-in
   page ("The page stopped unexpectedly.") and no more loads of the page (no reload storm,
   counted over --quiet seconds). A click on its Try again brings the page back, and its
   bridge answers.
3. dovra itself gets SIGKILL, which leaves its single-instance socket file behind. A new
   launch must take the stale socket over and run as the instance: its page loads and
   answers, and a later launch with a link hands over to it (ends with status 0), and the
   link reaches the page exactly once. One window titled "dovra" at the end.

Printed: how long each reload took (kill -> the new document's load report), the web
processes left, the loads during the quiet time, Try again -> the page, and the new
instance's start.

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


# The built-in page's Try again button, as the light theme draws it.
TRY_AGAIN_BLUE = "0a66d6"


def loads_of_the_page(session):
    return session.server.paths().count("/")


def stop_the_page_by_crashing_it(run, session, dovra, page, quiet_s):
    """Two kills in quick succession; returns the loads of the page seen during `quiet_s`
    seconds after the built-in page appeared, Try again's time to the page, and the Page."""
    page, _, _ = kill_web_processes(run, session, dovra, page)
    for pid in dovra.web_processes():
        os.kill(pid, signal.SIGKILL)
    window = dovra.window()
    # Where the button is, before copying the text selects (and recolours) everything.
    button = harness.wait_until(lambda: session.find_colour(window, TRY_AGAIN_BLUE)["box"],
                                timeout=60, what="the built-in page's Try again button")
    check("The page stopped unexpectedly." in session.copied_text(window),
          "the built-in page does not say the page stopped")
    loads = loads_of_the_page(session)
    time.sleep(quiet_s)
    storm = loads_of_the_page(session) - loads

    left, top, width, height = button
    after = session.server.report_count()
    clicked_at = time.monotonic()
    session.x("xdotool", "mousemove", "--window", str(window), str(left + width // 2),
              str(top + height // 2), "click", "1")
    page = run.wait_for_load(session, dovra, after)
    return storm, time.monotonic() - clicked_at, page


def body(run, session):
    args = run.args
    page_text = driver_page(LINK_LISTENER)
    dovra, page = run.launch(session, page_text)
    page.version()

    reloads, killed = [], []
    for i in range(args.kills):
        if i:
            time.sleep(args.spacing)
        page, seconds, pids = kill_web_processes(run, session, dovra, page)
        reloads.append(seconds)
        killed.extend(pids)
        check(dovra.running(), f"dovra ended after the web process was killed {i + 1} times: "
                               f"status {dovra.proc.returncode}")
        still_serving(dovra, page)
    left = dovra.web_processes()
    check(not set(left) & set(killed), f"killed web processes are still there: {left}")

    time.sleep(args.spacing)  # the quick pair's first kill reloads like the spaced ones
    storm, try_again_s, page = stop_the_page_by_crashing_it(run, session, dovra, page,
                                                            args.quiet)
    check(storm == 0, f"the page loaded {storm} times while the built-in page showed")
    still_serving(dovra, page)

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
        (f"two quick kills: loads of the page in {args.quiet:.0f} s on the built-in page",
         f"{storm}"),
        ("Try again -> the page loaded", f"{try_again_s * 1000:.0f} ms"),
        ("new launch over the stale socket -> its page loaded", f"{start_s * 1000:.0f} ms"),
        ("later launch handed over to the new instance", "yes, its link arrived once"),
    ])


if __name__ == "__main__":
    LoadRun(__doc__, sizes=[
        ("--kills", 10, "times the web process is killed, spaced"),
        ("--spacing", 31.0, "seconds between the page coming back and the next kill"),
        ("--quiet", 10.0, "seconds the built-in page is watched for loads of the page"),
    ]).main(body)
