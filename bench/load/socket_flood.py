#!/usr/bin/python3
"""The single-instance socket flooded by a same-user process while real later launches
hand their links over.

One dovra runs on a page that listens to "deep-link://new-url". First --quiet-launches
later launches with a link, one every --spacing seconds, measure the hand-over in quiet.
Then socket_flooder.py floods the socket (/tmp/io_dovraapp_desktop_si.sock) with garbage
bytes, random text, oversized streams (--oversized-mib each), half-closed connections,
connections that never send or close and ones that trickle a byte a second, while
--launches real later launches arrive, one every --spacing seconds. Every real launch must
end with status 0 and its link must reach the page exactly once while the flood goes on.

The run never waits past --deadline seconds from the flood's start: it then reports which
links are missing. It ends the flooder (closing every connection it held) and waits up to
--drain seconds more, to tell links that were only held up from links that were lost.
Printed: the launch -> page delay of the real links in quiet and under the flood, what
became of each kind of flood connection, and the UI process's memory before and after.

    /usr/bin/python3 bench/load/socket_flood.py --dovra build/test/dovra
    /usr/bin/python3 bench/load/socket_flood.py --launches 10 --oversized 1 --deadline 60
"""
import json
import os
import time

from common import (HERE, LINK_LISTENER, LinkTally, LoadRun, check, delivered_links, driver_page,
                    failed_launches, harness, later_launches, mib, percentile, print_figures,
                    process_memory, return_link, still_serving)

FLOODER = os.path.join(HERE, "socket_flooder.py")
# Real later launches running at a time: one that cannot hand over holds its place.
AT_ONCE = 8


def delay_text(delays):
    if not delays:
        return "none arrived"
    return (f"{percentile(delays, .5):.0f} / {percentile(delays, .99):.0f} / "
            f"{max(delays):.0f} ms ({len(delays)} links)")


def launch_links(run, session, first, count, deadline):
    links = [[return_link(i)] for i in range(first, first + count)]
    return later_launches(session, links, at_once=AT_ONCE, deadline=deadline,
                          spacing=run.args.spacing, first_index=first)


def flood_summary(path):
    if not os.path.exists(path):
        return None
    with open(path) as f:
        return json.load(f)


def body(run, session):
    args = run.args
    dovra, page = run.launch(session, driver_page(LINK_LISTENER))
    page.value("return await window.listening;")

    # In quiet.
    quiet = launch_links(run, session, 0, args.quiet_launches, time.monotonic() + 120)
    problems = failed_launches(quiet, args.quiet_launches)
    check(not problems, "later launches failed in quiet: " + "; ".join(problems))
    quiet_links = delivered_links(page, args.quiet_launches, time.monotonic() + 60)
    quiet_tally = LinkTally(quiet_links, range(args.quiet_launches))
    check(not quiet_tally.problems(), "in quiet: " + "; ".join(quiet_tally.problems()))
    before = process_memory(dovra)

    # Under the flood.
    plan = {"garbage": args.garbage, "text": args.garbage // 2, "oversized": args.oversized,
            "long_text": args.oversized, "half_closed": args.half_closed,
            "silent": args.silent, "slow": args.silent, "workers": 8,
            "oversized_mib": args.oversized_mib, "send_timeout": 20}
    summary_path = os.path.join(session.tmp, "flood.json")
    flood_started = time.monotonic()
    deadline = flood_started + args.deadline
    flooder = session.spawn(["/usr/bin/python3", FLOODER, harness.SINGLE_INSTANCE_SOCKET,
                             summary_path, json.dumps(plan)])
    first = args.quiet_launches
    numbers = range(first, first + args.launches)
    real = launch_links(run, session, first, args.launches, deadline)
    launches_s = time.monotonic() - flood_started
    expected = args.quiet_launches + args.launches
    links = delivered_links(page, expected, deadline)
    while flood_summary(summary_path) is None and time.monotonic() < deadline:
        time.sleep(0.5)
    summary = flood_summary(summary_path)
    during = LinkTally(links, numbers, ignore=range(first))
    flood_s = time.monotonic() - flood_started
    after = process_memory(dovra)

    # The flooder ends, and with it every connection it held.
    harness.end_process(flooder)
    drained = delivered_links(page, expected, time.monotonic() + args.drain)
    in_the_end = LinkTally(drained, numbers, ignore=range(first))
    late = [n for n in during.missing if n not in in_the_end.missing]

    still_serving(dovra, page)
    rows = [
        ("real launches ended with status 0",
         f"{sum(1 for launch in real if launch.status == 0)} of {args.launches}"),
        ("  still running at the deadline", f"{sum(1 for l in real if l.status is None)}"),
        (f"  never started ({AT_ONCE} run at a time)", f"{args.launches - len(real)}"),
        ("real links delivered during the flood", f"{args.launches - len(during.missing)} of "
                                                  f"{args.launches}"),
        ("delivered only once the flooder ended", f"{len(late)}"),
        ("never delivered", f"{len(in_the_end.missing)}"),
        ("launch -> link at the page, quiet, p50 / p99 / max",
         delay_text(quiet_tally.delays_ms(quiet))),
        ("launch -> link at the page, flood, p50 / p99 / max",
         delay_text(during.delays_ms(real))),
        ("launch -> link, held up, p50 / p99 / max",
         delay_text([d for launch in real if launch.index in late
                     for d in in_the_end.delays_ms([launch])])),
        ("real launches started over", f"{launches_s:.1f} s"),
        ("flood", "not finished by the deadline" if summary is None
                  else f"made in {summary['seconds']:.1f} s; the run waited {flood_s:.1f} s"),
        ("UI process VmRSS before / after the flood",
         f"{mib(before['ui']):.1f} / {mib(after['ui']):.1f} MiB"),
    ]
    if summary is not None:
        for kind, outcomes in sorted(summary["outcomes"].items()):
            rows.append((f"  flood: {kind}", ", ".join(f"{n} {what}"
                                                       for what, n in sorted(outcomes.items()))))
    print_figures(f"{args.launches} real later launches under a flood of the single-instance "
                  f"socket", rows)

    failures = []
    problems = failed_launches(real, args.launches)
    if problems:
        failures.append("real later launches did not all end with status 0: "
                        + "; ".join(problems[:10]))
    if during.problems():
        failures.append(f"while the flood went on ({args.deadline:.0f}s at most): "
                        + "; ".join(during.problems())
                        + (f"; {len(late)} of them arrived once the flooder had ended"
                           if late else ""))
    check(not failures, " -- ".join(failures))


if __name__ == "__main__":
    LoadRun(__doc__, sizes=[
        ("--launches", 100, "real later launches during the flood"),
        ("--quiet-launches", 20, "real later launches before the flood"),
        ("--spacing", 0.1, "seconds between the starts of real later launches"),
        ("--garbage", 4000, "connections with random bytes (and half as many with text)"),
        ("--oversized", 4, "oversized random streams (and as many oversized text streams)"),
        ("--oversized-mib", 64, "MiB of each oversized stream"),
        ("--half-closed", 200, "half-closed connections"),
        ("--silent", 16, "silent connections (and as many that trickle)"),
        ("--deadline", 180.0, "seconds from the flood's start after which what is missing "
                              "is reported"),
        ("--drain", 30.0, "seconds to wait for held-up links once the flooder ended"),
    ]).main(body)
