#!/usr/bin/python3
"""What a user would pick instead: dovra, the bare WebKitGTK window and Chromium's app mode
side by side, on a real single-page application that this project did not write.

The application is Swagger UI (npm package swagger-ui-dist, Apache-2.0 licence, pinned
below by version and integrity), a React application shipped prebuilt: index.html, a 1.8
MB script bundle, a preset script and style sheets. It is fetched at run time (`npm pack`
into --cache-dir, kept there for the next run), its tarball's SHA-512 is checked against the
pinned integrity before anything of it is read (bench/npm_package.py), and it is served from
memory as it is, with two files of ours (bench/spa/): the initializer, which points the
application at our API document (openapi.json, 13 operations) instead of a remote one, and a
small reporting script put into the package's index.html (report.js). The index and the API
document are served uncached; the application's other files with `Cache-Control:
max-age=86400`, as a host of a pinned release would.

The three programs, in one test session (Xvfb, openbox, private session bus, the fixture
server on 127.0.0.1:18471), each showing http://127.0.0.1:18471/ (the test build's front
end; the same URL for all three, so that the HTTP cache keys match):
- bare: `<build>/bench/bare_window URL`, the anchor (its web process runs unsandboxed: the
  bare window does not turn WebKit's sandbox on);
- dovra: the test build's binary, with WebKit's sandbox on as dovra always has it (each
  launch is checked: its web process is in a mount namespace of its own);
- chromium: Debian's `chromium` in app mode, `--app=URL --user-data-dir=DIR` and only
  the flags this session needs:
  --no-first-run (a fresh profile would show the first-run welcome at every cold launch),
  --no-default-browser-check (no "make Chromium the default browser" bar; Debian's
  launcher adds it too), --password-store=basic (no keyring on the session bus: Chromium
  would ask the bus for one, and a desktop's keyring may ask to be unlocked). Nothing else:
  no --single-process, no --no-sandbox, and no --disable-gpu (Chromium starts under Xvfb
  without it, with its GPU process as on a desktop). Chromium refuses to run as root
  without --no-sandbox, which would measure it without its sandbox while dovra has
  WebKit's; run as root, this bench therefore starts Chromium as the user `nobody` (setpriv)
  with its own sandbox on (each launch is checked: its renderers run under seccomp in a
  user namespace of their own), lets `nobody` use the session's bus, and gives it the
  launch's profile. Run as another user, Chromium starts as that user.

Figures of each launch:
- launch -> DOMContentLoaded and launch -> rendered: wall clock taken just before the launch,
  against the page's own times (performance.timeOrigin + performance.now()) of
  DOMContentLoaded and of the first operation block of Swagger UI appearing in the document
  (a MutationObserver), POSTed to /report;
- PSS: the sum of /proc/<pid>/smaps_rollup Pss over every process of the launch, --settle
  seconds after "rendered", and the number of those processes. Those are the launched
  program and every process below it (dovra's web process under bwrap; Chromium's zygotes,
  renderers, GPU, network and storage processes), and those that left that tree: each
  launch's processes carry a tag of its own in their environment (bench/programs.py), which
  finds Chromium's crash handler (two processes), which double-forks into a session and
  process group of its own;
- the number of the application's static files fetched from the server (0 when a warm
  launch took them all from its HTTP cache).

"cold": a fresh profile for the launch (HOME and XDG directories of its own, and
Chromium's --user-data-dir inside it); "warm": the next launch with that same profile, its
HTTP disk cache filled by the cold one. The operating system's page cache is warm for both:
one untimed launch pair of each program comes first. Every round launches each program cold
then warm, in an order rotated from round to round; every process of a launch has ended
before the next starts. Printed: min / median / max and the median of per-run ratios to the
bare window.

    /usr/bin/python3 bench/real_app.py --dovra build/test/dovra --runs 5
    /usr/bin/python3 bench/real_app.py --dovra build/test/dovra --without-chromium
"""
import argparse
import itertools
import os
import pwd
import shutil
import subprocess
import sys
import time

import npm_package
from programs import (alternate, bare_window_beside, harness, launch_pids, median_ratios,
                      medians, print_table, pss_kib, running, webkit_sandboxed, write_json)

HERE = os.path.dirname(os.path.abspath(__file__))
SPA = os.path.join(HERE, "spa")

PACKAGE = "swagger-ui-dist"
VERSION = "5.36.0"
INTEGRITY = ("sha512-Lt6/Kb0gXmLdiabLhvso4VdJP9V7qJWB0zh0gzeXUV3+CMOTzMmvpJRSXN7EAjfwixwmoi9e"
             "zDbLHiexC7lA9A==")
ASSET_HEADERS = [("Cache-Control", "max-age=86400")]
URL = harness.FRONT_END_URL

# Who Chromium runs as when the bench runs as root (Chromium will not, with its sandbox).
CHROMIUM_USER = "nobody"
CHROMIUM_FLAGS = ["--no-first-run", "--no-default-browser-check", "--password-store=basic"]

METRICS = [(f"{phase}_{key}", f"{phase}: {title}", fmt) for phase in ("cold", "warm")
           for key, title, fmt in [
               ("dcl_ms", "launch -> DOMContentLoaded, ms", "{:.0f}"),
               ("rendered_ms", "launch -> rendered (first operation shown), ms", "{:.0f}"),
               ("pss_mib", "PSS of all the launch's processes, MiB", "{:.1f}"),
               ("processes", "processes", "{:.0f}"),
               ("fetched", "application files fetched from the server", "{:.0f}")]]


def read_spa(name):
    with open(os.path.join(SPA, name), "rb") as f:
        return f.read()


def package_files(cache_dir):
    """The application's files, fetched and checked (bench/npm_package.py); exits with the
    reason when they cannot be had."""
    try:
        return npm_package.files(PACKAGE, VERSION, INTEGRITY, cache_dir)
    except npm_package.PackageError as error:
        sys.exit(f"real_app: {error}")


def serve_app(server, package_files, index_paths=("/",)):
    """The package's files at their paths under "/", its index.html (with the reporting
    script first in <head>) at each of `index_paths`, and our initializer and API
    document."""
    index = package_files["index.html"].decode("utf-8")
    if "<head>" not in index:
        sys.exit(f"real_app: {PACKAGE}@{VERSION}'s index.html has no <head>")
    script = read_spa("report.js").decode("utf-8")
    for path in index_paths:
        server.add_page(path, index.replace("<head>", f"<head>\n<script>\n{script}</script>", 1))
    for path, data in package_files.items():
        if path != "index.html":
            server.add_page("/" + path, data, harness.guess_type(path), ASSET_HEADERS)
    server.add_page("/swagger-initializer.js", read_spa("swagger-initializer.js"),
                    harness.guess_type(".js"), ASSET_HEADERS)
    server.add_page("/openapi.json", read_spa("openapi.json"), "application/json")
    return {"/" + path for path in package_files if path != "index.html"}


def status_field(pid, name):
    try:
        with open(f"/proc/{pid}/status") as f:
            for line in f:
                if line.startswith(name + ":"):
                    return line.split(":", 1)[1].strip()
    except OSError:
        pass
    return None


def user_namespace(pid):
    try:
        return os.readlink(f"/proc/{pid}/ns/user")
    except OSError:
        return None


def sandboxed_chromium(pid, pids):
    """Whether the launch has renderers and all run under seccomp (mode 2, a filter) in a
    user namespace other than the browser's."""
    def is_renderer(p):
        try:  # Chromium rewrites its command line as one string with spaces
            with open(f"/proc/{p}/cmdline", "rb") as f:
                return b"--type=renderer" in f.read().replace(b"\0", b" ").split()
        except OSError:
            return False
    renderers = [p for p in pids if is_renderer(p)]
    return bool(renderers) and all(
        status_field(p, "Seccomp") == "2" and user_namespace(p) != user_namespace(pid)
        for p in renderers)


class Program:
    """One program under test: how to launch it with a profile, and the check of a launch."""

    def __init__(self, label, argv, check=None, owner=None):
        self.label, self._argv, self.check, self.owner = label, argv, check, owner

    def argv(self, profile):
        return self._argv(profile)

    def prepare(self, profile):
        """Hands the fresh profile to the user the program runs as."""
        if self.owner is None:
            return
        uid, gid = self.owner
        for top, _, files in os.walk(os.path.dirname(profile["HOME"])):
            for name in [top] + [os.path.join(top, f) for f in files]:
                os.chown(name, uid, gid)


def chromium_program(chromium):
    owner = None
    prefix = []
    if os.geteuid() == 0:
        user = pwd.getpwnam(CHROMIUM_USER)
        owner = (user.pw_uid, user.pw_gid)
        prefix = ["setpriv", f"--reuid={user.pw_uid}", f"--regid={user.pw_gid}",
                  "--clear-groups"]

    def argv(profile):
        data = os.path.join(profile["XDG_CONFIG_HOME"], "chromium")
        return prefix + [chromium, f"--app={URL}", f"--user-data-dir={data}", *CHROMIUM_FLAGS]
    return Program("chromium", argv, sandboxed_chromium, owner)


def launch(session, program, profile, settle_s, assets):
    """One launch of `program` with `profile`: its figures."""
    server = session.server
    reports_before, requests_before = server.report_count(), len(server.requests)
    t0_ns = time.time_ns()
    with running(session, program.label, program.argv(profile), profile,
                 cwd=profile["HOME"], follow_detached=True) as proc:
        try:
            dcl = server.wait_for_report("dcl", after=reports_before, timeout=90)
            rendered = server.wait_for_report("rendered", after=reports_before, timeout=90)
        except TimeoutError as error:
            sys.exit(f"real_app: {program.label} did not show the application "
                     f"(exit status {proc.poll()}): {error}")
        time.sleep(settle_s)
        tree, detached = launch_pids(proc)
        pids = tree + detached
        if program.check and not program.check(proc.pid, pids):
            sys.exit(f"real_app: {program.label}'s web content is not sandboxed")
        pss = sum(pss_kib(p) for p in pids)
    fetched = [r for r in server.requests[requests_before:]
               if r["method"] == "GET" and r["path"] in assets]
    return {"dcl_ms": dcl["epochMs"] - t0_ns / 1e6,
            "rendered_ms": rendered["epochMs"] - t0_ns / 1e6,
            "pss_mib": pss / 1024, "processes": len(pids), "fetched": len(fetched),
            "detached": len(detached)}


def describe(figures):
    return "  ".join(
        f"{phase}: DCL {figures[phase + '_dcl_ms']:.0f} ms, rendered "
        f"{figures[phase + '_rendered_ms']:.0f} ms, {figures[phase + '_pss_mib']:.0f} MiB, "
        f"{figures[phase + '_processes']} proc, {figures[phase + '_fetched']} fetched"
        + (f", {figures[phase + '_detached']} outside the tree"
           if figures[phase + "_detached"] else "")
        for phase in ("cold", "warm"))


def default_cache_dir():
    base = os.environ.get("XDG_CACHE_HOME") or os.path.join(os.path.expanduser("~"), ".cache")
    return os.path.join(base, "dovra-bench")


def main():
    parser = argparse.ArgumentParser(description=__doc__,
                                     formatter_class=argparse.RawDescriptionHelpFormatter)
    parser.add_argument("--dovra", required=True, help="the dovra binary of the test build")
    parser.add_argument("--runs", type=int, default=5)
    parser.add_argument("--settle", type=float, default=2.0,
                        help="seconds after \"rendered\" before memory is read")
    parser.add_argument("--chromium", default="chromium", help="Chromium (default: %(default)s)")
    parser.add_argument("--without-chromium", action="store_true",
                        help="only dovra and the bare window")
    parser.add_argument("--cache-dir", default=default_cache_dir(),
                        help="where the application's package is kept (default: %(default)s)")
    parser.add_argument("--json", help="also write the figures to this file")
    args = parser.parse_args()

    dovra = os.path.abspath(args.dovra)
    bare_window = bare_window_beside(dovra)
    for tool in ("Xvfb", "openbox", "dbus-daemon"):
        if not shutil.which(tool):
            sys.exit(f"real_app: {tool} is missing: run tools/setup.sh")
    chromium = None if args.without_chromium else shutil.which(args.chromium)
    if not args.without_chromium and not chromium:
        sys.exit(f"real_app: {args.chromium} is missing: run tools/setup.sh --bench (it "
                 f"installs Debian's chromium), or pass --without-chromium")
    app_files = package_files(args.cache_dir)

    programs = [Program("bare", lambda profile: [bare_window, URL]),
                Program("dovra", lambda profile: [dovra], webkit_sandboxed)]
    if chromium:
        programs.append(chromium_program(chromium))
    other_user = chromium and programs[-1].owner is not None

    counter = itertools.count()
    with harness.Session(bus_users=[CHROMIUM_USER] if other_user else []) as session:
        if other_user:  # it reaches its profiles, and nothing else of the session
            os.chmod(session.tmp, 0o711)
            os.makedirs(os.path.join(session.tmp, "profiles"), mode=0o711)
        assets = serve_app(session.server, app_files)

        def measure(label, program, timed):
            profile = session.new_profile(f"{label}-{next(counter)}")
            program.prepare(profile)
            figures = {}
            for phase in ("cold", "warm"):
                got = launch(session, program, profile, args.settle if timed else 0, assets)
                figures.update({f"{phase}_{key}": value for key, value in got.items()})
            shutil.rmtree(os.path.dirname(profile["HOME"]), ignore_errors=True)
            return figures

        results, (load_before, load_after) = alternate(
            [(p.label, p) for p in programs], args.runs, measure, describe)

    labels = [p.label for p in programs]
    version = (subprocess.run([chromium, "--version"], capture_output=True, text=True)
               .stdout.strip() if chromium else None)
    print(f"\n{PACKAGE}@{VERSION}; {version or 'without Chromium'}; runs={args.runs}  "
          f"settle={args.settle:.1f} s  loadavg before={load_before:.2f} "
          f"after={load_after:.2f}")
    print_table(results, labels, METRICS, args.runs)
    if args.json:
        write_json(args.json, {
            "runs": args.runs, "settle_s": args.settle, "app": f"{PACKAGE}@{VERSION}",
            "chromium": version,
            "medians": {label: medians(results, label) for label in labels},
            "ratios": {label: median_ratios(results, label, "bare") for label in labels[1:]}})


if __name__ == "__main__":
    main()
