#!/usr/bin/python3
"""Memory of dovra beside a bare WebKitGTK window, per process, on a trivial page and on a
real single-page application (Swagger UI, fetched and served as bench/real_app.py does).

In one test session (Xvfb, openbox, private bus, throw-away HOME, the fixture server), for
each page: one unmeasured launch of each program (it also fills the HTTP disk caches, so
the measured launches are warm starts, as a user's are), then --runs rounds, alternating
which program goes first. dovra runs as it does by default, its web process in WebKit's
sandbox (the bench checks it); the bare window (bench/anchor/bare_window.c) does not turn
the sandbox on.

Each launch is measured --settle seconds after its page reported that it is on screen:
for every process from the launched pid down (UI, WebKitWebProcess, WebKitNetworkProcess,
bwrap, xdg-dbus-proxy, anything else) Pss, Private_Dirty, private (clean + dirty) and Rss
from /proc/<pid>/smaps_rollup; for the UI and web processes also /proc/<pid>/smaps grouped
by mapping: [heap] (brk), malloc arenas (glibc's 64 MiB-aligned heaps of other threads),
the main stack and the thread stacks (the mapping holding each thread's stack pointer, read
from /proc/<pid>/task/<tid>/syscall), other anonymous memory, each library by file name,
and other files by path.

PSS divides shared pages among the processes that map them, also processes of other
programs on the machine: run it on a quiet machine, and read private memory beside it. The
UI process's MIT-SHM segments (cairo's buffers for images sent to the X server, shared with
Xvfb) hold from 2 to 80 MiB PSS from one launch to the next, whichever the program, as the
X server keeps up with the frames or not: totals are also given without them. On the
trivial page a web process may paint once or twice before it settles, and keeps one or two
frame buffers with the tiles behind them (about 12 MiB apart): the bare window lands on
either, launch by launch. Read the single-page application for what the shell costs.

Printed: per page, min / median / max of the total PSS with the median of per-run ratios
to the bare window, the median per process, and the biggest contributors in the UI and web
processes (dovra beside bare, and where dovra has most over bare).

    /usr/bin/python3 bench/memory.py --dovra build/test/dovra --runs 5 --json mem.json
    /usr/bin/python3 bench/memory.py --dovra /tmp/baseline/dovra \\
        --bare-window /tmp/baseline/bench/bare_window
"""
import argparse
import os
import re
import statistics
import sys
import time

from programs import (alternate, bare_window_beside, harness, programs, running,
                      write_json)
import real_app

TRIVIAL_PAGE = """<!doctype html>
<html><head><meta charset="utf-8"><title>memory bench</title></head>
<body><p>memory bench</p><script>
  addEventListener("load", function () {
    requestAnimationFrame(function () { requestAnimationFrame(function () {
      fetch("/report", {method: "POST", body: JSON.stringify({
        kind: "rendered", renderedEpochMs: performance.timeOrigin + performance.now()})});
    }); });
  });
</script></body></html>
"""

# The user's language: an English dictionary is installed (tools/setup.sh), as on a
# desktop, so what spelling costs is counted.
LANGUAGE_ENV = {"LANG": "en_US.UTF-8", "LANGUAGE": "en_US"}

ROLLUP_FIELDS = {"Pss": "pss", "Rss": "rss", "Private_Dirty": "private_dirty",
                 "Private_Clean": "private_clean"}
ARENA_SIZE = 64 << 20  # glibc's HEAP_MAX_SIZE on 64-bit systems
TOP = 14
GROUPED = ("ui", "web", "network")
# cairo's MIT-SHM upload buffers, shared with the X server: how much of them a launch has
# touched depends on how fast Xvfb took the frames, not on the program (2 to 80 MiB PSS
# from one launch to the next), so totals are also given without them.
X_SHARED = "/SYSV00000000"


# ---- reading one process ----


def role(pid, root):
    if pid == root:
        return "ui"
    name = harness.process_name(pid)
    if name.startswith("WebKitWebProces"):
        return "web"
    if name.startswith("WebKitNetworkP"):
        return "network"
    return name or f"pid {pid}"


def rollup(pid):
    """smaps_rollup's figures in KiB (zeros once the process is gone)."""
    figures = dict.fromkeys(ROLLUP_FIELDS.values(), 0)
    try:
        with open(f"/proc/{pid}/smaps_rollup") as f:
            for line in f:
                key, _, rest = line.partition(":")
                if key in ROLLUP_FIELDS:
                    figures[ROLLUP_FIELDS[key]] = int(rest.split()[0])
    except OSError:
        pass
    figures["private"] = figures.pop("private_clean") + figures["private_dirty"]
    return figures


def thread_stack_pointers(pid):
    """{stack pointer: thread name} of the threads that are in a system call."""
    pointers = {}
    try:
        tids = os.listdir(f"/proc/{pid}/task")
    except OSError:
        return pointers
    for tid in tids:
        try:
            with open(f"/proc/{pid}/task/{tid}/syscall") as f:
                fields = f.read().split()
            with open(f"/proc/{pid}/task/{tid}/comm") as f:
                name = f.read().strip()
        except OSError:
            continue
        if len(fields) >= 3 and fields[0] not in ("running", "-1"):
            pointers[int(fields[-2], 16)] = name
    return pointers


MAPPING = re.compile(r"^([0-9a-f]+)-([0-9a-f]+) (\S+) \S+ \S+ \S+\s*(.*)$")


def mappings(pid):
    """Each mapping of /proc/<pid>/smaps: start, end, permissions, path, Pss and
    Private_Dirty (KiB)."""
    found = []
    try:
        with open(f"/proc/{pid}/smaps") as f:
            for line in f:
                header = MAPPING.match(line)
                if header:
                    found.append({"start": int(header[1], 16), "end": int(header[2], 16),
                                  "perms": header[3], "path": header[4].strip(),
                                  "pss": 0, "private_dirty": 0})
                elif line.startswith("Pss:"):
                    found[-1]["pss"] = int(line.split()[1])
                elif line.startswith("Private_Dirty:"):
                    found[-1]["private_dirty"] = int(line.split()[1])
    except OSError:
        pass
    return found


# Files whose paths differ between the programs or the sessions, by what they are.
FILE_GROUPS = [("/WebKitCache/", "[HTTP disk cache records]"),
               ("/mesa_shader_cache", "[Mesa's shader cache]"),
               ("/usr/share/fonts/", "[fonts]")]


def group_name(mapping, following, stacks, program):
    path = mapping["path"].removesuffix(" (deleted)")
    if path == "[heap]":
        return "[heap]"
    if path == "[stack]":
        return "[stack] main thread"
    if not path:
        if any(mapping["start"] <= sp < mapping["end"] for sp in stacks):
            return "[thread stacks]"
        # A glibc arena: 64 MiB-aligned, its unused rest reserved right after it.
        if mapping["start"] % ARENA_SIZE == 0 and "rw" in mapping["perms"]:
            rest = following if following and not following["path"] else None
            if mapping["end"] - mapping["start"] == ARENA_SIZE or (
                    rest and rest["start"] == mapping["end"] and rest["perms"].startswith("---")
                    and rest["end"] - mapping["start"] == ARENA_SIZE):
                return "[malloc arenas]"
        return "[anonymous]"
    if path.startswith("["):
        return path
    if path == program:
        return "[the program's binary]"
    name = os.path.basename(path)
    if ".so" in name:
        return name
    for part, group in FILE_GROUPS:
        if part in path:
            return group
    return path


def breakdown(pid):
    """{group: {"pss", "private_dirty"}} of the process's mappings, in KiB."""
    maps = mappings(pid)
    stacks = thread_stack_pointers(pid)
    program = os.path.realpath(f"/proc/{pid}/exe")
    groups = {}
    for index, mapping in enumerate(maps):
        following = maps[index + 1] if index + 1 < len(maps) else None
        name = group_name(mapping, following, stacks, program)
        group = groups.setdefault(name, {"pss": 0, "private_dirty": 0})
        group["pss"] += mapping["pss"]
        group["private_dirty"] += mapping["private_dirty"]
    return groups


def thread_count(pid):
    return harness.memory_kib(pid, "Threads") or 0


# ---- one launch ----


def measure_tree(root):
    """Per role: summed rollup figures, process count and threads; the UI and web
    processes' groups."""
    processes, groups = {}, {}
    for pid in [root] + harness.descendant_pids(root):
        kind = role(pid, root)
        entry = processes.setdefault(kind, {"count": 0, "threads": 0, "pss": 0, "rss": 0,
                                            "private_dirty": 0, "private": 0})
        entry["count"] += 1
        entry["threads"] += thread_count(pid)
        for key, value in rollup(pid).items():
            entry[key] += value
        if kind in GROUPED:
            for name, figures in breakdown(pid).items():
                group = groups.setdefault(kind, {}).setdefault(name, {"pss": 0,
                                                                       "private_dirty": 0})
                for key in figures:
                    group[key] += figures[key]
    return processes, groups


def sandboxed(root):
    web = [p for p in harness.descendant_pids(root)
           if harness.process_name(p).startswith("WebKitWebProces")]
    own = harness.mount_namespace(root)
    return bool(web) and all(harness.mount_namespace(p) != own for p in web)


def launch_once(session, label, argv, settle_s):
    before = session.server.report_count()
    with running(session, label, argv, LANGUAGE_ENV) as proc:
        session.server.wait_for_report("rendered", after=before, timeout=90)
        time.sleep(settle_s)
        processes, groups = measure_tree(proc.pid)
        is_sandboxed = sandboxed(proc.pid)
    if label == "dovra" and not is_sandboxed:
        sys.exit("memory: dovra's web process is not in WebKit's sandbox (a mount namespace "
                 "of its own); this system cannot give it one, and the figures would not be "
                 "dovra's as it runs by default")
    total_pss = sum(p["pss"] for p in processes.values())
    x_shared = sum(g.get(X_SHARED, {}).get("pss", 0) for g in groups.values())
    return {
        "total_pss_mib": total_pss / 1024,
        "total_pss_without_x_shm_mib": (total_pss - x_shared) / 1024,
        "total_private_mib": sum(p["private"] for p in processes.values()) / 1024,
        "processes": processes,
        "groups": groups,
        "sandboxed": is_sandboxed,
    }


# ---- report ----


def median(values):
    values = list(values)
    return statistics.median(values) if values else 0


def median_ratio(runs, anchor_runs, key):
    ratios = [r[key] / a[key] for r in runs for a in anchor_runs
              if a["run"] == r["run"] and a[key]]
    return median(ratios) if ratios else None


def process_medians(runs):
    roles = sorted({kind for r in runs for kind in r["processes"]})
    return {kind: {key: median(r["processes"].get(kind, {}).get(key, 0) for r in runs)
                   for key in ("count", "threads", "pss", "private_dirty", "private", "rss")}
            for kind in roles}


def group_medians(runs, kind):
    names = {name for r in runs for name in r["groups"].get(kind, {})}
    return {name: {key: median(r["groups"].get(kind, {}).get(name, {}).get(key, 0)
                               for r in runs) for key in ("pss", "private_dirty")}
            for name in names}


TOTALS = [("total_pss_mib", "PSS of all processes, MiB"),
          ("total_pss_without_x_shm_mib", "PSS of all processes without X shared memory, MiB"),
          ("total_private_mib", "private memory of all processes, MiB")]


def summarize(results):
    return {label: {**{key: median(r[key] for r in runs) for key, _ in TOTALS},
                    "processes": process_medians(runs),
                    "groups": {kind: group_medians(runs, kind) for kind in GROUPED}}
            for label, runs in results.items()}


def mib(kib):
    return f"{kib / 1024:7.1f}"


def print_page(page, results, summary):
    print(f"\n=== {page} page ===")
    for key, title in TOTALS:
        print(f"{title}   (min / median / max; median of per-run ratios to bare)")
        for label in ("bare", "dovra"):
            values = [r[key] for r in results[label]]
            ratio = median_ratio(results[label], results["bare"], key)
            print(f"  {label:6s} {min(values):7.1f} / {median(values):7.1f} / "
                  f"{max(values):7.1f}   ratio {ratio:.3f}x")
    print("per process, medians in MiB:      PSS   Private_Dirty  private   RSS   threads")
    for label in ("bare", "dovra"):
        for kind, figures in summary[label]["processes"].items():
            count = f" x{figures['count']:.0f}" if figures["count"] != 1 else ""
            print(f"  {label:6s} {kind + count:22s} {mib(figures['pss'])} "
                  f"{mib(figures['private_dirty'])}     {mib(figures['private'])} "
                  f"{mib(figures['rss'])}  {figures['threads']:5.0f}")
    for kind in GROUPED:
        bare = summary["bare"]["groups"][kind]
        dovra = summary["dovra"]["groups"][kind]
        print(f"{kind} process, biggest mappings by PSS (medians, MiB): "
              f"dovra [Private_Dirty] | bare [Private_Dirty]")
        for name in sorted(dovra, key=lambda n: -dovra[n]["pss"])[:TOP]:
            other = bare.get(name, {"pss": 0, "private_dirty": 0})
            print(f"  {name[:40]:40s} {mib(dovra[name]['pss'])} "
                  f"[{mib(dovra[name]['private_dirty'])}] | {mib(other['pss'])} "
                  f"[{mib(other['private_dirty'])}]")
        names = set(dovra) | set(bare)
        extra = sorted(names, key=lambda n: -(dovra.get(n, {}).get("pss", 0) -
                                              bare.get(n, {}).get("pss", 0)))
        print(f"{kind} process, most PSS over bare (MiB):")
        for name in extra[:8]:
            gap = dovra.get(name, {}).get("pss", 0) - bare.get(name, {}).get("pss", 0)
            if gap <= 256:
                break
            print(f"  {name[:40]:40s} {mib(gap)}")
    sys.stdout.flush()


def main():
    parser = argparse.ArgumentParser(description=__doc__,
                                     formatter_class=argparse.RawDescriptionHelpFormatter)
    parser.add_argument("--dovra", required=True, help="the dovra binary of the test build")
    parser.add_argument("--bare-window", help="the anchor (default: the one of dovra's build)")
    parser.add_argument("--runs", type=int, default=5)
    parser.add_argument("--settle", type=float, default=10.0,
                        help="seconds after the page is on screen before memory is read")
    parser.add_argument("--pages", default="trivial,spa",
                        help="which pages, comma-separated: trivial, spa")
    parser.add_argument("--json", help="also write every run's figures to this file")
    args = parser.parse_args()

    dovra = os.path.abspath(args.dovra)
    bare = os.path.abspath(args.bare_window) if args.bare_window else bare_window_beside(dovra)
    under_test = programs(dovra, bare)
    pages = [p.strip() for p in args.pages.split(",") if p.strip()]
    unknown = set(pages) - {"trivial", "spa"}
    if unknown:
        sys.exit(f"memory: unknown page(s) {sorted(unknown)}; pages are trivial and spa")
    spa_files = real_app.package_files(real_app.default_cache_dir()) if "spa" in pages else None

    figures = {"runs": args.runs, "settle_s": args.settle, "pages": {}}
    with harness.Session() as session:
        for page in pages:
            server = session.server
            if page == "trivial":
                for path in ("/", "/bare"):
                    server.add_page(path, TRIVIAL_PAGE)
            else:
                # Served cacheable, as a hosted application's files are.
                real_app.serve_app(server, spa_files, index_paths=("/", "/bare"))
            results, load = alternate(
                under_test, args.runs,
                lambda label, argv, timed: launch_once(session, label, argv,
                                                       args.settle if timed else 1.0),
                lambda f: f"PSS {f['total_pss_mib']:.1f} MiB  private "
                          f"{f['total_private_mib']:.1f} MiB")
            summary = summarize(results)
            print_page(page, results, summary)
            print(f"(loadavg {load[0]:.2f} -> {load[1]:.2f})")
            figures["pages"][page] = {
                "loadavg": load, "summary": summary,
                "ratios": {key: median_ratio(results["dovra"], results["bare"], key)
                           for key, _ in TOTALS},
                "runs": results,
            }
    if args.json:
        write_json(args.json, figures)


if __name__ == "__main__":
    main()
