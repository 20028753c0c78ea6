#!/usr/bin/python3
"""Many later launches with a sign-in return link while one instance runs.

One dovra runs on a page that listens to "deep-link://new-url". Then --launches later
launches of `dovra dovra://signin/return#n=<i>` are started as fast as they can be, up to
--at-once of them running at a time. Each must hand its link to the running instance and
end with status 0; every link must reach the page exactly once. Links of launches under way
together may arrive in any order: how many arrived after a link launched later than them is
printed, not judged. Throughout, the window manager must have exactly one window titled
"dovra", and the instance must still answer a bridge call at the end.

    /usr/bin/python3 bench/load/launches.py --dovra build/test/dovra
    /usr/bin/python3 bench/load/launches.py --launches 50                  # a short try
"""
import collections
import threading
import time

from common import (LINK_LISTENER, LinkTally, LoadRun, check, delivered_links, dovra_windows,
                    driver_page, failed_launches, later_launches, percentile, print_figures,
                    return_link, still_serving)


class WindowWatch:
    """Counts the windows titled "dovra" every `interval` seconds on a thread of its own."""

    def __init__(self, session, interval=0.5):
        self.session = session
        self.interval = interval
        self.counts = collections.Counter()
        self.most = []
        self._stop = threading.Event()
        self._thread = threading.Thread(target=self._watch, daemon=True)
        self._thread.start()

    def _watch(self):
        while not self._stop.is_set():
            windows = dovra_windows(self.session)
            self.counts[len(windows)] += 1
            if len(windows) > len(self.most):
                self.most = windows
            self._stop.wait(self.interval)

    def stop(self):
        self._stop.set()
        self._thread.join()


def body(run, session):
    args = run.args
    dovra, page = run.launch(session, driver_page(LINK_LISTENER))
    page.value("return await window.listening;")
    windows = dovra_windows(session)
    check(len(windows) == 1, f"before the launches, the windows titled dovra are {windows}")

    watch = WindowWatch(session)
    deadline = time.monotonic() + args.deadline
    t0 = time.monotonic()
    try:
        launches = later_launches(session, [[return_link(i)] for i in range(args.launches)],
                                  args.at_once, deadline)
        launched_s = time.monotonic() - t0
        problems = failed_launches(launches, args.launches)
        check(not problems, "later launches did not all hand over and end with status 0: "
                            + "; ".join(problems[:10]))
        links = delivered_links(page, args.launches, deadline)
        delivered_s = time.monotonic() - t0
    finally:
        watch.stop()
    tally = LinkTally(links, range(args.launches))
    check(not tally.problems(), "; ".join(tally.problems()))
    delays = tally.delays_ms(launches)

    still_serving(dovra, page)
    windows = dovra_windows(session)
    check(len(windows) == 1 and len(watch.most) <= 1,
          f"windows titled dovra: {windows} at the end, at most {watch.most} during the "
          f"launches")
    spans = [launch.ended - launch.started for launch in launches]
    print_figures(f"{args.launches} later launches with a link, up to {args.at_once} at once", [
        ("ended with status 0", f"{args.launches} of {args.launches}"),
        ("links delivered exactly once", f"{len(links)} of {args.launches}"),
        ("arrived after a later-launched link", f"{tally.overtaken}"),
        ("all launches ended after", f"{launched_s:.1f} s ({args.launches / launched_s:.0f} "
                                     f"launches/s)"),
        ("all links delivered after", f"{delivered_s:.1f} s"),
        ("a later launch's life (seen by the runner), p50 / p99 / max",
         f"{percentile(spans, .5) * 1000:.0f} / {percentile(spans, .99) * 1000:.0f} / "
         f"{max(spans) * 1000:.0f} ms"),
        ("launch -> link at the page, p50 / p99 / max",
         f"{percentile(delays, .5):.0f} / {percentile(delays, .99):.0f} / {max(delays):.0f} ms"),
        ("windows titled dovra (samples)",
         ", ".join(f"{n} window(s) x{c}" for n, c in sorted(watch.counts.items()))),
    ])


if __name__ == "__main__":
    LoadRun(__doc__, sizes=[
        ("--launches", 1000, "later launches"),
        ("--at-once", 16, "later launches running at a time"),
        ("--deadline", 900.0, "seconds after which the run reports what is missing"),
    ]).main(body)
