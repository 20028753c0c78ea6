"""What the window benches share: the programs under test, launching one of them in a test
session and ending it with its WebKit helpers, the CPU time of its process tree, and the
table of min / median / max with the median of per-run ratios to the anchor."""
import contextlib
import json
import os
import statistics
import subprocess
import sys
import time
import uuid

HERE = os.path.dirname(os.path.abspath(__file__))
sys.path.insert(0, os.path.join(HERE, "..", "tests", "e2e"))

import harness  # noqa: E402,F401  (re-exported for the benches)


def programs(dovra, bare_window):
    """The anchor first: a bare window at /bare, then dovra at its front-end URL ("/")."""
    return [("bare", [bare_window, harness.FRONT_END_URL + "bare"]), ("dovra", [dovra])]


def bare_window_beside(dovra):
    """The anchor of the same build: <build>/bench/bare_window."""
    path = os.path.join(os.path.dirname(dovra), "bench", "bare_window")
    if not os.path.exists(path):
        sys.exit(f"{path} is missing: build the bare_window target of the same preset")
    return path


# Marks every process of one launch: processes inherit their environment, also those that
# leave the launch's process tree and session (Chromium's crash handler double-forks into a
# session of its own).
LAUNCH_TAG = "DOVRA_BENCH_LAUNCH"


def tagged_pids(tag):
    """Pids of the living processes whose environment has LAUNCH_TAG=`tag`."""
    entry_text = f"\0{LAUNCH_TAG}={tag}\0".encode()
    pids = []
    for entry in os.listdir("/proc"):
        if entry.isdigit():
            try:
                with open(f"/proc/{entry}/environ", "rb") as f:
                    if entry_text in b"\0" + f.read():
                        pids.append(int(entry))
            except OSError:
                continue
    return pids


def launch_pids(proc):
    """The processes of a launch of running(..., follow_detached=True): (its tree, that is
    the program and every process below it; those of the launch outside that tree)."""
    tree = [proc.pid] + harness.descendant_pids(proc.pid)
    return tree, [p for p in tagged_pids(proc.launch_tag) if p not in tree]


@contextlib.contextmanager
def running(session, label, argv, env=None, cwd=None, follow_detached=False):
    """Runs one program in the session (with `env` added to the session's environment, in
    `cwd`, by default the session's HOME); on leaving, ends it and waits for every process
    below it (a sandboxed web process is a grandchild, under bwrap). With `follow_detached`
    every process of the launch carries a tag of its own in its environment
    (`proc.launch_tag`, see launch_pids), and those that left the tree are ended too."""
    full_env = dict(session.env)
    full_env.update(env or {})
    tag = uuid.uuid4().hex if follow_detached else None
    if tag:
        full_env[LAUNCH_TAG] = tag
    proc = session.spawn(argv, env=full_env, cwd=cwd or session.home,
                         stdout=subprocess.DEVNULL, stderr=subprocess.DEVNULL)
    proc.launch_tag = tag
    try:
        yield proc
    finally:
        children = harness.descendant_pids(proc.pid)
        harness.end_process(proc)
        if tag:  # the ones that had left the tree, and those that were below it
            children += [p for p in tagged_pids(tag) if p not in children]
        for pid in children:
            try:
                os.kill(pid, 9)
            except OSError:
                pass
        harness.wait_until(lambda: all(not os.path.exists(f"/proc/{p}") for p in children),
                           timeout=10, what=f"{label}'s children to end")


def webkit_sandboxed(pid, pids):
    """Whether the launch of `pid` (its processes: `pids`) has web processes and all are in
    a mount namespace of their own, as in WebKit's sandbox."""
    web = [p for p in pids if harness.process_name(p).startswith("WebKitWebProces")]
    return bool(web) and all(harness.mount_namespace(p) != harness.mount_namespace(pid)
                             for p in web)


def pss_kib(pid):
    """The proportional set size of process `pid` (/proc/<pid>/smaps_rollup), in KiB; 0 once
    it is gone."""
    try:
        with open(f"/proc/{pid}/smaps_rollup") as f:
            for line in f:
                if line.startswith("Pss:"):
                    return int(line.split()[1])
    except OSError:
        pass
    return 0


def cpu_ms(pid):
    """User + system CPU time of `pid` and every process below it, in ms."""
    ticks = os.sysconf("SC_CLK_TCK")
    total, frontier = 0, [pid]
    while frontier:
        current = frontier.pop()
        try:
            with open(f"/proc/{current}/stat") as f:
                fields = f.read().rsplit(")", 1)[1].split()
            total += (int(fields[11]) + int(fields[12])) * 1000 // ticks
        except (OSError, IndexError, ValueError):
            continue
        frontier.extend(harness.child_pids(current))
    return total


def alternate(under_test, runs, measure, describe):
    """One untimed launch of each program, then `runs` rounds of all of them in a rotated
    order. `measure(label, argv, timed)` gives a dict of figures, `describe(figures)` a
    progress line. Returns the figures by label (each with its "run") and the load average
    before and after."""
    results = {label: [] for label, _ in under_test}
    width = max(6, *(len(label) for label, _ in under_test))
    load_before = os.getloadavg()[0]
    for label, argv in under_test:
        measure(label, argv, False)
    for run in range(runs):
        k = run % len(under_test)
        for label, argv in under_test[k:] + under_test[:k]:
            figures = measure(label, argv, True)
            figures["run"] = run
            results[label].append(figures)
            print(f"run {run} {label:{width}s} {describe(figures)}", file=sys.stderr)
            time.sleep(0.3)
    return results, (load_before, os.getloadavg()[0])


def print_table(results, labels, metrics, runs):
    """results[label] is a list of per-run dicts (with "run"); metrics: (key, title, fmt)."""
    anchor = labels[0]
    width = max(6, *(len(label) for label in labels))
    for key, title, fmt in metrics:
        print(f"\n{title}   (min / median / max; median of per-run ratios to {anchor})")
        for label in labels:
            values = [r[key] for r in results[label]]
            if not values:
                print(f"  {label:{width}s} no data")
                continue
            ratio = median_ratio(results, label, anchor, key)
            ratio = f"{ratio:.2f}x" if ratio is not None else "-"
            print(f"  {label:{width}s} " + " / ".join(fmt.format(v) for v in
                  (min(values), statistics.median(values), max(values))) + f"   ratio {ratio}")
    sys.stdout.flush()


def write_json(path, figures):
    """Writes `figures` to `path` (bench/scorecard.py reads them)."""
    with open(path, "w", encoding="utf-8") as f:
        json.dump(figures, f, indent=1)


def medians(results, label):
    """The median of every figure of `label` over its runs."""
    runs = results[label]
    keys = [k for k in runs[0] if k != "run"] if runs else []
    return {k: statistics.median(r[k] for r in runs) for k in keys}


def run_ratios(results, label, anchor, key):
    """The per-run ratios of `label`'s figure `key` to the anchor's, run by run."""
    return [r[key] / a[key] for r in results[label] for a in results[anchor]
            if a["run"] == r["run"] and a[key]]


def median_ratio(results, label, anchor, key):
    """The median of the per-run ratios of `label`'s figure `key` to the anchor's; None
    without a pair of runs to compare."""
    values = run_ratios(results, label, anchor, key)
    return statistics.median(values) if values else None


def ratio_ranges(results, label, anchor):
    """The lowest and highest per-run ratio of every figure of `label`: how far one run's
    ratio can stray from the median on this machine."""
    out = {}
    for key in results[label][0]:
        values = run_ratios(results, label, anchor, key) if key != "run" else []
        if values:
            out[key] = [min(values), max(values)]
    return out


def median_ratios(results, label, anchor):
    """median_ratio of every figure of `label`."""
    return {key: median_ratio(results, label, anchor, key)
            for key in results[label][0] if key != "run"}


def window_bench_figures(results, runs, **extra):
    """What a window bench writes with --json: each program's medians and dovra's median
    ratios to the bare window."""
    return {"runs": runs, **extra,
            "medians": {label: medians(results, label) for label in results},
            "ratios": median_ratios(results, "dovra", "bare"),
            "ratio_ranges": ratio_ranges(results, "dovra", "bare")}
