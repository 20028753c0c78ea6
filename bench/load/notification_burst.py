#!/usr/bin/python3
"""A burst of notifications while the page keeps calling plugin:app|version.

A fake freedesktop notification daemon (tests/e2e/fake_notifyd.py) runs on the session's
private bus. The page first makes --calls plugin:app|version calls one after another, each
timed with performance.now() (the quiet figures; the page is cross-origin isolated, so the
clock's resolution is 20 us, not 1 ms). Then it sends --notifications notifications at once
(plugin:notification|notify, titled "burst <round> <i>") and goes on with the same timed
version calls until the daemon has every notification (or --deadline passed), --bursts
times over, so that the figures during a burst rest on more than a handful of calls. Checked: every
notification reached the daemon exactly once, every notify call and every version call
answered. Printed: p50 / p99 / max of the version calls in quiet and during the burst.

The session bus has the limits of a desktop's session bus by default. With --bus test it
keeps dbus-daemon's own defaults, as the end-to-end tests' bus does: the bus then refuses a
connection's method calls beyond 128 waiting for a reply, which a burst of notifications
sent all at once goes past.

    /usr/bin/python3 bench/load/notification_burst.py --dovra build/test/dovra
    /usr/bin/python3 bench/load/notification_burst.py --notifications 100 --calls 500
"""
import collections
import time

from common import (DESKTOP_BUS_LIMITS, ISOLATED, VERSION, LoadRun, NotificationDaemon, check,
                    driver_page, percentile, print_figures, still_serving)

# Version calls one after another, timed, in rounds of 25; after each round the page asks
# the fixture server whether to stop (/load/stop/<name> exists) — in both phases alike.
TIMED_CALLS = r"""
const expected = %(expected)s, least = %(least)d, name = '%(name)s', burst = %(burst)d;
const round = %(round)d;
const invoke = __SHELL_INTERNALS__.invoke;
const p = window.progress = { phase: name, calls: 0, wrong: [], notified: 0, notifyOther: [] };
let notifies = null;
const t0 = performance.now();
if (burst > 0) {
  notifies = Promise.all(Array.from({ length: burst }, (_, i) =>
    invoke('plugin:notification|notify', { options: { title: `burst ${round} ${i}`, body: 'load' } }).then(
      (v) => { if (v === null) p.notified++; else if (p.notifyOther.length < 5) p.notifyOther.push(String(v)); },
      (e) => { if (p.notifyOther.length < 5) p.notifyOther.push('rejected: ' + String(e)); })));
}
const sent = performance.now() - t0;
const latencies = [];
for (;;) {
  for (let k = 0; k < 25; k++) {
    const t = performance.now();
    let value;
    try { value = await invoke('plugin:app|version'); } catch (e) { value = 'rejected: ' + String(e); }
    latencies.push(performance.now() - t);
    p.calls++;
    if (value !== expected && p.wrong.length < 5) p.wrong.push(String(value));
  }
  if (latencies.length < least) continue;
  const stop = await fetch('/load/stop/' + name, { cache: 'no-store' }).catch(() => null);
  if (stop && stop.ok) break;
}
if (notifies) await notifies;
return { latencies, wrong: p.wrong, notified: p.notified, notifyOther: p.notifyOther,
         sentMs: sent, ms: performance.now() - t0 };
"""


def timed_calls(page, name, least, burst=0, round=0):
    code = TIMED_CALLS % {"expected": f'"{VERSION}"', "least": least, "name": name,
                          "burst": burst, "round": round}
    return page.start(code)


def quantiles(latencies):
    return (f"{percentile(latencies, .5):.2f} / {percentile(latencies, .99):.2f} / "
            f"{max(latencies):.2f} ms ({len(latencies)} calls)")


def body(run, session):
    args = run.args
    daemon = NotificationDaemon(session)
    # Isolated, so that performance.now() has a resolution fit for these calls.
    dovra, page = run.launch(session, driver_page(), headers=ISOLATED)
    page.version()
    server = session.server

    session.server.add_page("/load/stop/quiet", "stop")
    quiet = page.result(timed_calls(page, "quiet", args.calls), timeout=300)

    bursts, reached = [], []
    for round in range(args.bursts):
        name = f"burst-{round}"
        step = timed_calls(page, name, 25, burst=args.notifications, round=round)
        started = time.monotonic()
        deadline = started + args.deadline
        wanted = (round + 1) * args.notifications
        while len(daemon.calls()) < wanted and time.monotonic() < deadline:
            time.sleep(0.02)
        reached.append(time.monotonic() - started)
        server.add_page(f"/load/stop/{name}", "stop")
        bursts.append(page.result(step, timeout=max(60, deadline - time.monotonic())))
    time.sleep(0.5)  # a notification sent twice would show up by now
    summaries = collections.Counter(daemon.summaries())
    still_serving(dovra, page)

    expected = {f"burst {r} {i}" for r in range(args.bursts) for i in range(args.notifications)}
    missing = sorted(expected - set(summaries))
    repeated = sorted(s for s, n in summaries.items() if n > 1)
    foreign = sorted(set(summaries) - expected)
    during = [latency for burst in bursts for latency in burst["latencies"]]
    notified = sum(burst["notified"] for burst in bursts)
    print_figures(f"plugin:app|version one after another, in quiet and during {args.bursts} "
                  f"bursts of {args.notifications} notifications", [
        ("quiet, p50 / p99 / max", quantiles(quiet["latencies"])),
        ("during the bursts, p50 / p99 / max", quantiles(during)),
        ("notify calls answered null", f"{notified} of {len(expected)} (each burst sent "
                                       f"within {max(b['sentMs'] for b in bursts):.0f} ms)"),
        ("notifications at the daemon", f"{len(expected) - len(missing)} of {len(expected)}"),
        ("a burst's last one at the daemon after", ", ".join(f"{s:.2f}" for s in reached)
                                                   + " s"),
    ])

    run.save({
        "notifications": args.notifications, "bursts": args.bursts,
        "quiet_ms": {"p50": percentile(quiet["latencies"], .5),
                     "p99": percentile(quiet["latencies"], .99)},
        "burst_ms": {"p50": percentile(during, .5), "p99": percentile(during, .99)},
        "last_at_daemon_s": max(reached),
    })

    for name, result in [("quiet", quiet)] + [(f"burst {r}", b) for r, b in enumerate(bursts)]:
        check(not result["wrong"], f"version calls ({name}) answered otherwise: {result['wrong']}")
    check(notified == len(expected),
          f"{len(expected) - notified} notify calls did not answer null: "
          f"e.g. {[o for b in bursts for o in b['notifyOther']][:5]}")
    check(not missing and not repeated and not foreign,
          f"at the daemon: {len(missing)} of {len(expected)} notifications missing "
          f"(e.g. {missing[:5]}), {len(repeated)} more than once (e.g. {repeated[:5]}), "
          f"unexpected {foreign[:5]}")


def bus_option(parser):
    parser.add_argument("--bus", choices=("desktop", "test"), default="desktop",
                        help="the session bus's limits: a desktop's (session.conf), or those "
                             "of the end-to-end tests' bus (dbus-daemon's defaults) "
                             "(default: %(default)s)")


if __name__ == "__main__":
    run = LoadRun(__doc__, sizes=[
        ("--notifications", 1000, "notifications in the burst"),
        ("--bursts", 5, "bursts, one after another"),
        ("--calls", 2000, "timed version calls in quiet"),
        ("--deadline", 60.0, "seconds the burst may take to reach the daemon"),
    ], extra=bus_option)
    run.main(body, bus_limits=DESKTOP_BUS_LIMITS if run.args.bus == "desktop" else None)
