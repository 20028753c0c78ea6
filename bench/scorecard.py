#!/usr/bin/python3
"""The product's scorecard: every headline figure from one run, beside its anchor.

Runs, one after another, on the build of the test preset:
- bench/bridge.py: bridge round trips, one after another and 64 in flight, against the bare
  WebKitGTK window (bench/anchor/bare_window.c) with one message handler;
- bridge_bench and permission_bench: the native call path and one permission check, in ns,
  set against one round trip of the bare window's channel (the floor a call pays anyway);
- url_parse_bench and bench/url_node_compare.js: URL parsing in ns per URL against Node's
  built-in `URL` on the same corpus;
- bench/startup.py: launch to DOMContentLoaded and the UI process's memory against the bare
  window;
- bench/event_fanout.py: one page event heard by 1, 16 and 128 listeners, against one bare
  round trip;
- bench/load/notification_burst.py: the page's calls while bursts of 1,000 notifications
  go out, against the same calls in quiet;
- bench/real_app.py: what a user would pick instead: a real single-page application
  (Swagger UI) in dovra, in the bare window and in Chromium's app mode, cold and warm:
  launch to DOMContentLoaded and to the application shown, memory (PSS of all processes)
  and the number of processes.
and prints them as Markdown tables with the machine they ran on. Nothing is judged: the
figures are for reading (README, Performance).

The last needs Debian's chromium and npm (`tools/setup.sh --bench` installs them; npm
fetches the application once); without them the scorecard says so before it starts, and
--without-chromium leaves the Chromium column out, --without-real-app that whole section.

    /usr/bin/python3 bench/scorecard.py                # about 15 minutes
    /usr/bin/python3 bench/scorecard.py --quick        # small sizes, for a try
    /usr/bin/python3 bench/scorecard.py --build build/test --runs 7
"""
import argparse
import datetime
import json
import os
import platform
import shutil
import subprocess
import sys
import tempfile

import npm_package
import real_app
import smoke_check

HERE = os.path.dirname(os.path.abspath(__file__))
REPO = os.path.dirname(HERE)


class Scorecard:
    """Runs the benches of one build and keeps what each wrote with --json."""

    def __init__(self, build, quick, runs, real_app_options):
        self.build = os.path.abspath(build)
        self.quick = quick
        self.runs = runs
        # bench/real_app.py's options; None leaves it out.
        self.real_app_options = real_app_options
        self.dovra = os.path.join(self.build, "dovra")
        self.tmp = tempfile.mkdtemp(prefix="dovra-scorecard-")
        self.figures = {}

    def program(self, name):
        path = os.path.join(self.build, "bench", name)
        if not os.access(path, os.X_OK):
            sys.exit(f"scorecard: {path} is missing: build the test preset first "
                     f"(tools/test.sh, or cmake --preset test && cmake --build --preset test)")
        return path

    def step(self, title, argv, key=None):
        """Runs one bench; its --json file (when `key` is given) becomes figures[key]."""
        print(f"== scorecard: {title}", file=sys.stderr, flush=True)
        if key:
            out = os.path.join(self.tmp, f"{key}.json")
            argv = argv + ["--json", out]
        # The benches' own tables go to stderr here: the scorecard prints the summary.
        done = subprocess.run(argv, cwd=REPO, stdout=sys.stderr)
        if done.returncode != 0:
            sys.exit(f"scorecard: {title} failed (exit status {done.returncode})")
        if key:
            with open(out, encoding="utf-8") as f:
                self.figures[key] = json.load(f)

    def google_benchmark(self, key, name, pattern):
        print(f"== scorecard: {name}", file=sys.stderr, flush=True)
        argv = [self.program(name), f"--benchmark_filter={pattern}", "--benchmark_format=json",
                f"--benchmark_min_time={0.2 if self.quick else 1}"]
        done = subprocess.run(argv, capture_output=True, text=True)
        if done.returncode != 0:
            sys.exit(f"scorecard: {name} failed: {done.stderr[-2000:]}")
        benchmarks = json.loads(done.stdout)["benchmarks"]
        failed = smoke_check.failures(benchmarks)
        if failed:
            sys.exit(f"scorecard: {name} failed: {'; '.join(failed)}")
        self.figures[key] = {b["name"]: b for b in benchmarks}

    def node_urls(self):
        node = shutil.which("node")
        if not node:
            print("scorecard: no node on PATH: URL parsing is shown without its anchor",
                  file=sys.stderr)
            return
        print("== scorecard: Node's URL parser", file=sys.stderr, flush=True)
        env = dict(os.environ, URL_BENCH_SECONDS="0.3" if self.quick else "2")
        done = subprocess.run([node, os.path.join(HERE, "url_node_compare.js")],
                              capture_output=True, text=True, env=env)
        if done.returncode != 0:
            sys.exit(f"scorecard: url_node_compare.js failed: {done.stderr[-2000:]}")
        self.figures["node_url"] = json.loads(done.stdout)

    def run(self):
        python = sys.executable
        runs = str(self.runs)
        small = self.quick
        self.google_benchmark("call_path", "bridge_bench", "oneCall")
        self.google_benchmark("permission", "permission_bench", "check")
        self.google_benchmark("url", "url_parse_bench", "BM_UrlParse")
        self.node_urls()
        self.step("bridge round trips", [python, "bench/bridge.py", "--dovra", self.dovra,
                                         "--runs", runs] + (["--n", "2000"] if small else []),
                  "bridge")
        self.step("start-up and memory", [python, "bench/startup.py", "--dovra", self.dovra,
                                          "--runs", runs], "startup")
        self.step("event fan-out", [python, "bench/event_fanout.py", "--dovra", self.dovra,
                                    "--runs", "1" if small else "3"]
                  + (["--emits", "300"] if small else []), "events")
        self.step("notification bursts", [python, "bench/load/notification_burst.py",
                                          "--dovra", self.dovra]
                  + (["--notifications", "200", "--bursts", "2", "--calls", "500"] if small
                     else ["--notifications", "1000", "--bursts", "3", "--calls", "1000"]),
                  "burst")
        if self.real_app_options is not None:
            self.step("a real application, beside Chromium's app mode",
                      [python, "bench/real_app.py", "--dovra", self.dovra,
                       "--runs", "2" if small else runs] + self.real_app_options, "real_app")
        shutil.rmtree(self.tmp, ignore_errors=True)


def ratio_text(value):
    return f"{value:.2f}×" if value is not None else "–"


def ranged_ratio_text(bench, key):
    """The median per-run ratio with the lowest and highest of the runs beside it."""
    text = ratio_text(bench["ratios"][key])
    spread = bench.get("ratio_ranges", {}).get(key)
    return f"{text} ({spread[0]:.2f}–{spread[1]:.2f})" if spread else text


def rows(figures):
    """(figure, dovra, anchor, dovra against the anchor) rows of the table."""
    bridge, startup = figures["bridge"], figures["startup"]
    ours, bare = bridge["medians"]["dovra"], bridge["medians"]["bare"]
    inflight = bridge["inflight"]
    bare_round_trip_us = 1e6 / bare["seq_rps"]
    out = [
        ("Bridge round trips, one after another", f"{ours['seq_rps']:,.0f}/s",
         f"{bare['seq_rps']:,.0f}/s bare window", ranged_ratio_text(bridge, "seq_rps")),
        (f"Bridge round trips, {inflight} in flight", f"{ours['par_rps']:,.0f}/s",
         f"{bare['par_rps']:,.0f}/s bare window", ranged_ratio_text(bridge, "par_rps")),
        ("CPU per round trip, one after another (all processes)",
         f"{ours['seq_cpu_us']:.0f} µs", f"{bare['seq_cpu_us']:.0f} µs bare window",
         ranged_ratio_text(bridge, "seq_cpu_us")),
    ]
    anchor = f"{bare_round_trip_us:.0f} µs: one bare round trip"
    for key, name, title in [
            ("call_path", "oneCall/app_version", "Native call path, `plugin:app|version`"),
            ("call_path", "oneCall/refused", "Native call path, a refused call"),
            ("permission", "check/remote_notify_other_origin",
             "One permission check (remote origin, notify)"),
            ("permission", "check/local_notify", "One permission check (front end, notify)")]:
        bench = figures[key].get(name)
        if bench:
            ns = bench["real_time"] * {"ns": 1, "us": 1e3, "ms": 1e6}[bench["time_unit"]]
            out.append((title, f"{ns:,.0f} ns", anchor,
                        f"{ns / (bare_round_trip_us * 1000) * 100:.2f} % of it"))
    node = figures.get("node_url")
    for corpus, bench_name in [("typical", "BM_UrlParseTypical"), ("wpt", "BM_UrlParseWpt"),
                               ("mixed", "BM_UrlParseMixed")]:
        ns = figures["url"][bench_name]["per_url_ns"]
        theirs = node[corpus]["per_url_ns"] if node else None
        out.append((f"URL parsing, {corpus} corpus, per URL", f"{ns:.0f} ns",
                    f"{theirs:.0f} ns Node {node['node']} `URL`" if node else "–",
                    f"{theirs / ns:.2f}× as fast" if node else "–"))
    ours, bare = startup["medians"]["dovra"], startup["medians"]["bare"]
    out += [
        ("Start-up, launch to DOMContentLoaded", f"{ours['startup_ms']:.0f} ms",
         f"{bare['startup_ms']:.0f} ms bare window", ranged_ratio_text(startup, "startup_ms")),
        ("UI process memory at DOMContentLoaded (VmHWM)", f"{ours['hwm_dcl_mib']:.1f} MiB",
         f"{bare['hwm_dcl_mib']:.1f} MiB bare window",
         ratio_text(startup["ratios"]["hwm_dcl_mib"])),
    ]
    for count, event in figures["events"]["figures"].items():
        us = event["us_per_emit"]
        listeners = "listener" if count == "1" else "listeners"
        out.append((f"Page event raised and heard by {count} {listeners}", f"{us:.0f} µs",
                    anchor, ratio_text(us / bare_round_trip_us)))
    burst = figures["burst"]
    out.append((f"Page calls while {burst['notifications']:,} notifications go out, p50 / p99",
                f"{burst['burst_ms']['p50']:.2f} / {burst['burst_ms']['p99']:.2f} ms",
                f"{burst['quiet_ms']['p50']:.2f} / {burst['quiet_ms']['p99']:.2f} ms in quiet",
                f"{ratio_text(burst['burst_ms']['p50'] / burst['quiet_ms']['p50'])} / "
                f"{ratio_text(burst['burst_ms']['p99'] / burst['quiet_ms']['p99'])}"))
    out.append((f"Last of {burst['notifications']:,} notifications at the notification server",
                f"{burst['last_at_daemon_s']:.2f} s after the burst", "–", "–"))
    return out


def command_output(argv):
    try:
        return subprocess.run(argv, capture_output=True, text=True).stdout.strip()
    except OSError:
        return ""


def machine():
    cpu = "unknown CPU"
    try:
        with open("/proc/cpuinfo") as f:
            cpu = next(line.split(":", 1)[1].strip() for line in f
                       if line.startswith("model name"))
    except (OSError, StopIteration):
        pass
    memory = os.sysconf("SC_PAGE_SIZE") * os.sysconf("SC_PHYS_PAGES") / 2**30
    try:
        with open("/etc/debian_version") as f:
            system = f"Debian {f.read().strip()}"
    except OSError:
        system = platform.system()
    webkit = command_output(["pkg-config", "--modversion", "webkit2gtk-4.1"]) or "?"
    return (f"{cpu}, {os.cpu_count()} cores, {memory:.0f} GiB; {system}, Linux "
            f"{platform.release()}; WebKitGTK {webkit}; load average {os.getloadavg()[0]:.2f}")


REAL_APP_ROWS = [("dcl_ms", "launch → DOMContentLoaded", "{:,.0f} ms"),
                 ("rendered_ms", "launch → rendered (first operation shown)", "{:,.0f} ms"),
                 ("pss_mib", "memory, PSS of all its processes", "{:,.0f} MiB"),
                 ("processes", "processes", "{:.0f}")]


def real_app_table(figures):
    """The header and rows of "What a user would pick instead" (without a Chromium column
    when the bench ran without it)."""
    medians, ratios = figures["medians"], figures["ratios"]
    programs = [("dovra", "dovra"), ("bare", "bare window")]
    if "chromium" in medians:
        programs.append(("chromium", "Chromium app mode"))
    compared = [label for label, _ in programs if label != "bare"]
    header = (("Figure",) + tuple(title for _, title in programs)
              + tuple(f"{label.capitalize() if label == 'chromium' else label} against bare"
                      for label in compared))
    rows = []
    for phase in ("cold", "warm"):
        for key, title, fmt in REAL_APP_ROWS:
            figure = f"{phase}_{key}"
            rows.append((f"{phase.capitalize()}: {title}",)
                        + tuple(fmt.format(medians[label][figure]) for label, _ in programs)
                        + tuple(ratio_text(ratios[label][figure]) for label in compared))
    return header, rows


def print_markdown(header, rows):
    # A "|" inside a cell, even in backquotes, would end the cell in Markdown.
    table = [tuple(cell.replace("|", "\\|") for cell in row) for row in [header] + rows]
    widths = [max(len(row[i]) for row in table) for i in range(len(header))]
    for n, row in enumerate(table):
        print("| " + " | ".join(cell.ljust(widths[i]) for i, cell in enumerate(row)) + " |")
        if n == 0:
            print("|" + "|".join("-" * (w + 2) for w in widths) + "|")


def print_tables(figures, runs):
    print(f"\ndovra scorecard, {datetime.date.today().isoformat()}: {machine()}; "
          f"window benches {runs} runs each, medians\n")
    print_markdown(("Figure", "dovra", "Anchor", "dovra against the anchor"), rows(figures))
    app = figures.get("real_app")
    if app:
        print(f"\n### What a user would pick instead\n\n{app['app']} (Swagger UI) from the "
              f"fixture server; {app['chromium'] or 'without Chromium'}; {app['runs']} runs, "
              f"medians, and the median of the per-run ratios to the bare window\n")
        print_markdown(*real_app_table(app))


def main():
    parser = argparse.ArgumentParser(description=__doc__,
                                     formatter_class=argparse.RawDescriptionHelpFormatter)
    parser.add_argument("--build", default=os.path.join(REPO, "build", "test"),
                        help="the test preset's build directory (default: %(default)s)")
    parser.add_argument("--runs", type=int, default=5, help="runs of each window bench")
    parser.add_argument("--quick", action="store_true", help="small sizes, for a try")
    parser.add_argument("--without-chromium", action="store_true",
                        help="leave the Chromium column of the real application out")
    parser.add_argument("--without-real-app", action="store_true",
                        help="leave the real application's section out")
    args = parser.parse_args()
    card = Scorecard(args.build, args.quick, args.runs, real_app_options(args))
    if not os.access(card.dovra, os.X_OK):
        sys.exit(f"scorecard: no dovra binary at {card.dovra}: build the test preset first")
    card.run()
    print_tables(card.figures, args.runs)


def real_app_options(args):
    """bench/real_app.py's options, or None without it; ends the scorecard, before anything
    ran, when what it needs is missing and was not left out."""
    if args.without_real_app:
        return None
    cached = os.path.exists(npm_package.tarball_path(real_app.PACKAGE, real_app.VERSION,
                                                     real_app.default_cache_dir()))
    if not cached and not shutil.which("npm"):
        sys.exit("scorecard: npm is missing (it fetches the application the last section "
                 "shows): run `tools/setup.sh --bench`, or pass --without-real-app to leave "
                 "that section out")
    if args.without_chromium:
        return ["--without-chromium"]
    if not shutil.which("chromium"):
        sys.exit("scorecard: chromium is missing: run `tools/setup.sh --bench` (it installs "
                 "Debian's chromium), or pass --without-chromium to leave the Chromium "
                 "column out")
    return []


if __name__ == "__main__":
    main()
