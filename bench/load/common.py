"""What the load and fault runs share.

Every run starts one test session of the end-to-end harness (tests/e2e/harness.py: Xvfb with
openbox, a private session bus, a throw-away HOME and the fixture server on 127.0.0.1:18471,
the test build's front end), launches the real dovra on a driver page, drives that page
with steps, checks what must hold and prints its figures.

- `LoadRun` parses the common arguments, owns the session and turns a broken invariant
  (`InvariantFailed`, raised by `check`) or a wait that ran out into a clear message and
  exit status 1. A run's figures are measured and printed, never asserted.
- The driver page (`driver_page`) reports {"kind": "load", "doc"} at DOMContentLoaded with
  a random id of that document, then runs the steps published for that document: step n is
  the body of an async function served at /load/<doc>/<n>; its value (or error) comes back
  as a report. A new document (a reload) has a new id, so its steps start afresh. Steps
  run as they are published: a quick step can read the progress of a long one still
  running (`window.progress`, which long steps keep up to date).
- Helpers: the memory of the UI, web and network processes, the top-level windows titled
  "dovra", later launches started many at once, the fake notification daemon, percentiles.
"""
import argparse
import collections
import json
import os
import re
import subprocess
import sys
import time
import traceback

HERE = os.path.dirname(os.path.abspath(__file__))
REPO = os.path.abspath(os.path.join(HERE, "..", ".."))
sys.path.insert(0, os.path.join(REPO, "tests", "e2e"))

import harness  # noqa: E402

FAKE_NOTIFYD = os.path.join(REPO, "tests", "e2e", "fake_notifyd.py")
DEFAULT_DOVRA = os.path.join(REPO, "build", "test", "dovra")

# The limit of a desktop's session bus (/usr/share/dbus-1/session.conf) on the method calls
# one connection may have waiting for a reply; the test session's bus keeps dbus-daemon's
# own, far lower default.
DESKTOP_BUS_LIMITS = {"max_replies_per_connection": 50000}

# Growth of a process's resident memory between two samples that counts as a leak.
GROSS_GROWTH = 0.25


def app_version():
    """What plugin:app|version answers: the project version of the top CMakeLists.txt."""
    text = harness.read_source("CMakeLists.txt")
    found = re.search(r"project\(\s*dovra\s+VERSION\s+([0-9.]+)", text)
    if not found:
        sys.exit("could not read the project version from CMakeLists.txt")
    return found.group(1)


VERSION = app_version()


class InvariantFailed(Exception):
    """Something that must hold did not: the run ends with this message and status 1."""


def check(condition, message):
    if not condition:
        raise InvariantFailed(message)


# ---------------------------------------------------------------------------------------
# The driver page

DRIVER_SCRIPT = r"""
(() => {
  const doc = Array.from(crypto.getRandomValues(new Uint32Array(2)), (v) => v.toString(36)).join('');
  const report = (o) => fetch('/report', { method: 'POST', body: JSON.stringify(o) });
  const pause = (ms) => new Promise((resolve) => setTimeout(resolve, ms));
  window.report = report;
  window.pause = pause;
  window.progress = {};
  let running = 0;
  const runStep = async (n, body) => {
    running++;
    let result;
    try {
      result = { value: await new Function('return (async () => {' + body + '\n})();')() };
    } catch (e) {
      result = { error: e && e.message !== undefined ? e.message : String(e), name: e && e.name };
    }
    running--;
    result.kind = 'step';
    result.doc = doc;
    result.n = n;
    for (;;) {
      try {
        const answer = await report(result);
        if (answer.ok) return;
      } catch (e) {}
      await pause(100);
    }
  };
  document.addEventListener('DOMContentLoaded', async () => {
    await report({ kind: 'load', doc, url: location.href });
    // Polls for the next step; slowly while a step runs, so as to stay out of its way.
    for (let n = 1; ; ) {
      let body = null;
      try {
        const response = await fetch('/load/' + doc + '/' + n, { cache: 'no-store' });
        if (response.ok) body = await response.text();
      } catch (e) {}
      if (body !== null) {
        runStep(n++, body);
        continue;
      }
      await pause(running > 0 ? 250 : 50);
    }
  });
})();
"""


def driver_page(head=""):
    """The driver page; `head` is extra markup after the driver's script."""
    return (f'<!doctype html><html><head><meta charset="utf-8"><title>load run</title>'
            f'<script>{DRIVER_SCRIPT}</script>{head}</head><body>load run</body></html>')


class Page:
    """One document of the driver page, by the id of its load report."""

    def __init__(self, server, load_report):
        self.server = server
        self.doc = load_report["doc"]
        self.url = load_report.get("url")
        self.count = 0

    def start(self, code):
        """Publishes a step without waiting for it; returns its number."""
        self.count += 1
        self.server.add_page(f"/load/{self.doc}/{self.count}", code,
                             content_type="text/plain; charset=utf-8")
        return self.count

    def result(self, n, timeout=harness.DEFAULT_TIMEOUT):
        """The value of step n; on an error in the page or no report in time,
        InvariantFailed with what the page reports of its progress."""
        try:
            report = self.server.wait_for_report(
                "step", match=lambda r: r.get("doc") == self.doc and r.get("n") == n,
                timeout=timeout)
        except TimeoutError:
            raise InvariantFailed(f"step {n} did not end within {timeout:.0f}s; "
                                  f"the page's progress: {self.progress()}") from None
        if "error" in report:
            raise InvariantFailed(f"step {n} failed in the page: {report['name']}: "
                                  f"{report['error']}")
        return report.get("value")

    def value(self, code, timeout=harness.DEFAULT_TIMEOUT):
        """Runs `code` (the body of an async function) in the page; its value."""
        return self.result(self.start(code), timeout)

    def progress(self):
        """window.progress of the page, or why it could not be read."""
        n = self.start("return window.progress;")
        try:
            report = self.server.wait_for_report(
                "step", match=lambda r: r.get("doc") == self.doc and r.get("n") == n, timeout=10)
        except TimeoutError:
            return "(the page does not answer)"
        return report.get("value", report.get("error"))

    def version(self, timeout=harness.DEFAULT_TIMEOUT):
        return self.value('return await __SHELL_INTERNALS__.invoke("plugin:app|version");',
                          timeout)


# Response headers that make the page cross-origin isolated. WebKit then gives
# performance.now() a resolution of 20 us instead of 1 ms.
ISOLATED = [("Cross-Origin-Opener-Policy", "same-origin"),
            ("Cross-Origin-Embedder-Policy", "require-corp")]


# Listens to "deep-link://new-url" and keeps every link delivered, with the time it arrived
# (ms since the epoch), in window.links.
LINK_LISTENER = """<script>
  window.links = [];
  window.listening = (async () => {
    const shell = window.__SHELL_INTERNALS__;
    const handler = shell.transformCallback((delivered) => {
      const at = performance.timeOrigin + performance.now();
      for (const link of delivered.payload) window.links.push([link, at]);
    });
    return await shell.invoke('plugin:event|listen',
                              { event: 'deep-link://new-url', target: { kind: 'Any' }, handler });
  })();
</script>"""


def return_link(i):
    """The sign-in return link number i. Only a fragment: the window follows the link to the
    front end's root with the link's fragment, which for the driver page at the root is a
    move within the same document, so its listener stays (a query would load a new one)."""
    return f"dovra://signin/return#n={i}"


def link_number(link):
    found = re.search(r"#n=(\d+)$", link)
    return int(found.group(1)) if found else None


def delivered_links(page, expected, deadline):
    """window.links (each [link, ms since the epoch when it arrived]) once it holds
    `expected` links or the monotonic `deadline` passed."""
    while True:
        count = page.value("return window.links.length;")
        if count >= expected or time.monotonic() > deadline:
            return page.value("return window.links;", timeout=60)
        time.sleep(0.25)


class LinkTally:
    """What arrived of the links numbered `numbers` (in launch order): which never came,
    came more than once or were never sent, and how many came after a link launched
    later. Links numbered in `ignore` (those of an earlier part of the run) are left out."""

    def __init__(self, links, numbers, ignore=()):
        numbers = list(numbers)
        position = {n: i for i, n in enumerate(numbers)}
        ignore = set(ignore)
        links = [entry for entry in links if link_number(entry[0]) not in ignore]
        arrived = [link_number(link) for link, _ in links]
        seen = collections.Counter(n for n in arrived if n in position)
        self.missing = [n for n in numbers if n not in seen]
        self.repeated = sorted(n for n, times in seen.items() if times > 1)
        self.foreign = [link for (link, _), n in zip(links, arrived) if n not in position]
        self.arrived_at = {n: at for (_, at), n in zip(links, arrived) if n in position}
        self.overtaken, highest = 0, -1
        for n in arrived:
            if n not in position:
                continue
            if position[n] < highest:
                self.overtaken += 1
            highest = max(highest, position[n])

    def problems(self):
        problems = []
        if self.missing:
            problems.append(f"{len(self.missing)} links never arrived (e.g. {self.missing[:10]})")
        if self.repeated:
            problems.append(f"{len(self.repeated)} links arrived more than once "
                            f"(e.g. {self.repeated[:10]})")
        if self.foreign:
            problems.append(f"{len(self.foreign)} links that were never sent arrived "
                            f"(e.g. {self.foreign[:3]})")
        return problems

    def delays_ms(self, launches):
        """Launch start -> arrival at the page, for every launch whose link arrived."""
        return [self.arrived_at[launch.index] - launch.started * 1000 for launch in launches
                if launch.index in self.arrived_at]


# ---------------------------------------------------------------------------------------
# Processes and windows


def process_memory(dovra):
    """VmRSS in KiB of the UI process and of its web and network processes (summed when
    there are several)."""
    figures = {"ui": harness.memory_kib(dovra.pid) or 0, "web": 0, "network": 0}
    for pid, name in dovra.children():
        kind = ("web" if name.startswith("WebKitWebProces") else
                "network" if name.startswith("WebKitNetworkPr") else None)
        if kind:
            figures[kind] += harness.memory_kib(pid) or 0
    return figures


def dovra_windows(session):
    """The top-level windows the window manager has, titled "dovra"."""
    out = session.x("wmctrl", "-l", check=False)
    windows = []
    for line in out.splitlines():
        fields = line.split(None, 3)
        if len(fields) == 4 and fields[3] == "dovra":
            windows.append(fields[0])
    return windows


def still_serving(dovra, page):
    """The instance runs and answers a bridge call."""
    check(dovra.running(), f"dovra ended (status {dovra.proc.returncode}); stderr tail:\n"
                           f"{dovra.stderr()[-2000:]}")
    answer = page.version()
    check(answer == VERSION, f"plugin:app|version answered {answer!r}, not {VERSION!r}")


class LaterLaunch:
    def __init__(self, index, proc, err_path, started):
        self.index = index
        self.proc = proc
        self.err_path = err_path
        self.started = started  # time.time() just before it was started
        self.status = None
        self.ended = None

    def stderr(self):
        try:
            with open(self.err_path, errors="replace") as f:
                return f.read()
        except OSError:
            return ""


def later_launches(session, arguments, at_once, deadline, spacing=0.0, first_index=0):
    """Starts `dovra <arguments[i]...>` for every i, keeping up to `at_once` of them running
    and starting the next as soon as one ends (and `spacing` seconds after the previous
    start), until all ended or the monotonic `deadline` passed. Returns the LaterLaunch of
    each, in launch order, numbered from `first_index`; one still running at the deadline
    has status None (the session ends it)."""
    binary = harness.dovra_binary()
    launches, running = [], []
    waiting = list(enumerate(arguments, first_index))
    waiting.reverse()
    next_start = 0.0
    while (waiting or running) and time.monotonic() < deadline:
        while waiting and len(running) < at_once and time.monotonic() >= next_start:
            next_start = time.monotonic() + spacing
            index, args = waiting.pop()
            err_path = os.path.join(session.tmp, f"later-{index}.err")
            with open(err_path, "w") as err:
                started = time.time()
                proc = session.spawn([binary, *args], cwd=session.home,
                                     stdout=subprocess.DEVNULL, stderr=err)
            launch = LaterLaunch(index, proc, err_path, started)
            launches.append(launch)
            running.append(launch)
        still = []
        for launch in running:
            status = launch.proc.poll()
            if status is None:
                still.append(launch)
            else:
                launch.status, launch.ended = status, time.time()
        if len(still) == len(running):
            time.sleep(0.002)
        running = still
    return launches


def failed_launches(launches, expected_count):
    """Texts naming the later launches that did not end with status 0: those still running
    at the deadline, those that ended otherwise, and those never started."""
    problems = []
    stuck = [launch.index for launch in launches if launch.status is None]
    if stuck:
        problems.append(f"{len(stuck)} still ran at the deadline (launches {stuck[:10]}"
                        f"{' ...' if len(stuck) > 10 else ''})")
    for launch in launches:
        if launch.status not in (None, 0):
            problems.append(f"launch {launch.index} ended with status {launch.status}: "
                            f"{launch.stderr()[-500:]!r}")
    if len(launches) < expected_count:
        problems.append(f"{expected_count - len(launches)} were never started before the "
                        f"deadline")
    return problems


# ---------------------------------------------------------------------------------------
# The fake notification daemon (tests/e2e/fake_notifyd.py) on the session's bus


class NotificationDaemon:
    def __init__(self, session, *extra):
        self.record = os.path.join(session.tmp, "notifyd.jsonl")
        session.spawn(["/usr/bin/python3", FAKE_NOTIFYD, self.record, *extra])
        harness.wait_until(lambda: os.path.exists(self.record + ".ready"),
                           what="the fake notification daemon")

    def calls(self, method="Notify"):
        if not os.path.exists(self.record):
            return []
        with open(self.record) as f:
            lines = [json.loads(line) for line in f if line.endswith("\n") and line.strip()]
        return [c for c in lines if c["method"] == method]

    def summaries(self):
        return [c["summary"] for c in self.calls()]


# ---------------------------------------------------------------------------------------
# Figures


def percentile(values, fraction):
    """The value at `fraction` (0..1) of the sorted values (nearest rank)."""
    if not values:
        return float("nan")
    ordered = sorted(values)
    rank = max(0, min(len(ordered) - 1, int(round(fraction * len(ordered) + 0.5)) - 1))
    return ordered[rank]


def mib(kib):
    return kib / 1024


def memory_table(samples):
    """Lines comparing memory samples: samples is a list of (label, process_memory())."""
    lines = [f"  {'VmRSS MiB':12s}" + "".join(f"{label:>16s}" for label, _ in samples)]
    for kind in ("ui", "web", "network"):
        lines.append(f"  {kind:12s}" + "".join(f"{mib(m[kind]):16.1f}" for _, m in samples))
    return "\n".join(lines)


def growth(before, after):
    return after / before if before else float("nan")


def check_no_gross_growth(before, after, what, kinds=("ui", "web", "network")):
    """Fails when a process's VmRSS grew by more than GROSS_GROWTH between two samples."""
    grown = [f"{kind} {mib(before[kind]):.1f} -> {mib(after[kind]):.1f} MiB"
             for kind in kinds
             if before[kind] and after[kind] > before[kind] * (1 + GROSS_GROWTH)]
    check(not grown, f"resident memory grew by more than {GROSS_GROWTH:.0%} {what}: "
                     + ", ".join(grown))


def print_figures(title, rows):
    """rows: (name, value text)."""
    print(f"\n{title}")
    width = max(len(name) for name, _ in rows) if rows else 0
    for name, value in rows:
        print(f"  {name:{width}s}  {value}")
    sys.stdout.flush()


# ---------------------------------------------------------------------------------------
# The run


def quiet_fixture_server(server):
    """The page's open connections are reset when dovra ends: not worth a traceback."""
    httpd = server._httpd
    report_error = httpd.handle_error

    def handle_error(request, client_address):
        if not isinstance(sys.exc_info()[1], ConnectionError):
            report_error(request, client_address)
    httpd.handle_error = handle_error


class LoadRun:
    """Arguments, session and outcome of one run.

        def body(run, session):
            dovra, page = run.launch(session, driver_page())
            ...

        LoadRun(__doc__, sizes=[("--calls", 200000, "calls in all")]).main(body)

    `run.args` has the parsed arguments. `main(body)` runs body(run, session) in a new
    session and exits with status 1 and a clear message when an invariant failed or a wait
    ran out."""

    def __init__(self, doc, sizes=(), extra=None):
        parser = argparse.ArgumentParser(description=doc,
                                         formatter_class=argparse.RawDescriptionHelpFormatter)
        parser.add_argument("--dovra", default=DEFAULT_DOVRA,
                            help="the dovra binary of the test build (default: %(default)s)")
        for flag, default, help_text in sizes:
            parser.add_argument(flag, type=type(default), default=default,
                                help=f"{help_text} (default: %(default)s)")
        parser.add_argument("--json", help="also write the run's figures to this file")
        if extra:
            extra(parser)
        self.args = parser.parse_args()
        self.name = os.path.splitext(os.path.basename(sys.argv[0]))[0]
        dovra = os.path.abspath(self.args.dovra)
        if not os.access(dovra, os.X_OK):
            sys.exit(f"{self.name}: no dovra binary at {dovra}: build the test preset "
                     f"(cmake --build --preset test) or pass --dovra")
        os.environ["DOVRA_BIN"] = dovra
        self.dovra_path = dovra

    def launch(self, session, page, args=(), timeout=60, headers=()):
        """Serves `page` at the front end's root (with extra response `headers`), launches
        dovra and waits for the page's load report; returns the Dovra and its Page."""
        server = session.server
        server.add_page("/", page, headers=headers)
        before = server.report_count()
        dovra = session.launch(list(args))
        return dovra, self.wait_for_load(session, dovra, before, timeout)

    def wait_for_load(self, session, dovra, after, timeout=60):
        """The Page of the next document dovra's window loads (a report after `after`)."""
        try:
            report = session.server.wait_for_report("load", after=after, timeout=timeout)
        except TimeoutError:
            raise InvariantFailed(f"the page did not load within {timeout:.0f}s; running: "
                                  f"{dovra.running()}; stderr tail:\n{dovra.stderr()[-2000:]}")
        return Page(session.server, report)

    def save(self, figures):
        """Writes `figures` to the --json file, when one was asked for (bench/scorecard.py
        reads it)."""
        if self.args.json:
            with open(self.args.json, "w", encoding="utf-8") as f:
                json.dump(figures, f, indent=1)

    def main(self, body, **session_options):
        """Runs body(self, session) in a harness.Session(**session_options)."""
        started = time.monotonic()
        try:
            with harness.Session(**session_options) as session:
                quiet_fixture_server(session.server)
                body(self, session)
        except InvariantFailed as failure:
            print(f"\n{self.name}: FAILED: {failure}", file=sys.stderr)
            sys.exit(1)
        except (TimeoutError, subprocess.TimeoutExpired) as timeout:
            traceback.print_exc()
            print(f"\n{self.name}: FAILED: a wait ran out: {timeout}", file=sys.stderr)
            sys.exit(1)
        print(f"\n{self.name}: passed in {time.monotonic() - started:.0f}s "
              f"(loadavg {os.getloadavg()[0]:.2f})")
        sys.stdout.flush()
