#!/usr/bin/python3
"""Bridge invocations under load: plugin:app|version called from the page, many in flight.

The page keeps --inflight calls of plugin:app|version under way until --calls have been
made; every one must settle with the test build's version. The resident memory (VmRSS) of
the UI process and of its web and network processes is taken once --first calls have been
made and again after all of them: it must not grow by more than a quarter in between (an
invariant against a gross leak; the figures are printed).

    /usr/bin/python3 bench/load/invocations.py --dovra build/test/dovra
    /usr/bin/python3 bench/load/invocations.py --calls 5000 --first 1000    # a short try
"""
import time

from common import (VERSION, LoadRun, check, check_no_gross_growth, driver_page, growth, mib,
                    memory_table, print_figures, process_memory, still_serving)

CALLS = r"""
const n = %(n)d, inflight = %(inflight)d, expected = %(expected)s;
const invoke = __SHELL_INTERNALS__.invoke;
const p = window.progress = { made: 0, right: 0, wrong: 0, rejected: 0, samples: [] };
const t0 = performance.now();
let left = n;
const worker = async () => {
  while (left > 0) {
    left--;
    p.made++;
    try {
      const value = await invoke('plugin:app|version');
      if (value === expected) p.right++;
      else { p.wrong++; if (p.samples.length < 5) p.samples.push('answered ' + JSON.stringify(value)); }
    } catch (e) {
      p.rejected++;
      if (p.samples.length < 5) p.samples.push('rejected: ' + String(e));
    }
  }
};
await Promise.all(Array.from({ length: inflight }, worker));
return { ...p, ms: performance.now() - t0 };
"""


def calls(page, n, inflight):
    code = CALLS % {"n": n, "inflight": inflight, "expected": f'"{VERSION}"'}
    # A generous bound that only stops a run that no longer progresses.
    result = page.value(code, timeout=120 + n / 100)
    check(result["right"] == n,
          f"of {n} calls, {result['right']} settled with {VERSION!r}, {result['wrong']} with "
          f"another answer, {result['rejected']} were rejected; e.g. {result['samples']}")
    return result


def settled_memory(dovra):
    time.sleep(1.0)  # let the last answers' garbage go
    return process_memory(dovra)


def body(run, session):
    args = run.args
    check(0 < args.first < args.calls, "--first must be between 0 and --calls")
    dovra, page = run.launch(session, driver_page())
    page.version()  # warm: the first call brings up the bridge's paths
    at_start = settled_memory(dovra)

    first = calls(page, args.first, args.inflight)
    after_first = settled_memory(dovra)
    rest = calls(page, args.calls - args.first, args.inflight)
    after_all = settled_memory(dovra)

    still_serving(dovra, page)
    total_ms = first["ms"] + rest["ms"]
    print_figures(f"{args.calls} calls of plugin:app|version, {args.inflight} in flight", [
        ("settled with the version", f"{first['right'] + rest['right']} of {args.calls}"),
        ("calls per second", f"{args.calls / total_ms * 1000:.0f} "
                             f"(first {args.first}: {args.first / first['ms'] * 1000:.0f}, "
                             f"rest: {(args.calls - args.first) / rest['ms'] * 1000:.0f})"),
    ])
    print(memory_table([("at start", at_start), (f"after {args.first}", after_first),
                        (f"after {args.calls}", after_all)]))
    print("  ratio after %d / after %d: %s" % (
        args.calls, args.first,
        ", ".join(f"{kind} {growth(after_first[kind], after_all[kind]):.3f}"
                  for kind in ("ui", "web", "network"))))
    print(f"  UI process {mib(after_all['ui']):.1f} MiB after all calls")
    check_no_gross_growth(after_first, after_all,
                          f"between {args.first} and {args.calls} calls")


if __name__ == "__main__":
    LoadRun(__doc__, sizes=[
        ("--calls", 200000, "calls in all"),
        ("--first", 50000, "calls before the first memory sample"),
        ("--inflight", 256, "calls under way at once"),
    ]).main(body)
