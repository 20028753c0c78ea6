#!/usr/bin/env python3
"""Runs dovra as a program of ../shared/bench/run.py (mode "dovra").

    run.py ... --prog dovra dovra "/usr/bin/python3 bench/bridge_dovra.py BUILD/dovra"

run.py appends its page URL; this wrapper takes n, inflight and warmup from its query,
serves bridge_bench.html at dovra's compiled-in front-end URL (the test build's
http://127.0.0.1:18471/), launches dovra, and prints the same BENCH lines as rawbench.c
(the page's reports with the memory and CPU figures of dovra and its WebKit processes,
then an "exit" line), ending dovra by its pid after the "done" report.
"""
import http.server
import json
import os
import signal
import subprocess
import sys
import threading
import time
import urllib.parse

HERE = os.path.dirname(os.path.abspath(__file__))
FRONT_END = ("127.0.0.1", 18471)


def status(pid):
    fields = {}
    with open(f"/proc/{pid}/status") as f:
        for line in f:
            key, _, value = line.partition(":")
            fields[key] = value.strip()
    kb = lambda key: int(fields.get(key, "-1 kB").split()[0])
    return fields.get("Name", ""), kb("VmHWM"), kb("VmRSS")


def stat(pid):
    with open(f"/proc/{pid}/stat") as f:
        text = f.read()
    rest = text[text.rindex(")") + 2:].split()
    ppid, utime, stime = int(rest[1]), int(rest[11]), int(rest[12])
    return ppid, (utime + stime) * 1000 // os.sysconf("SC_CLK_TCK")


def descendants(root):
    parents = {}
    for entry in os.listdir("/proc"):
        if entry.isdigit():
            try:
                parents[int(entry)] = stat(int(entry))[0]
            except (OSError, ValueError, IndexError):
                pass
    found, frontier = [], [root]
    while frontier:
        parent = frontier.pop()
        for pid, ppid in parents.items():
            if ppid == parent:
                found.append(pid)
                frontier.append(pid)
    return found


def figures(pid):
    _, hwm, rss = status(pid)
    tree = []
    for child in descendants(pid):
        try:
            name, child_hwm, child_rss = status(child)
            tree.append({"pid": child, "name": name, "vmhwm_kb": child_hwm,
                         "vmrss_kb": child_rss, "cpu_ms": stat(child)[1]})
        except OSError:
            pass
    return {"ui_vmhwm_kb": hwm, "ui_vmrss_kb": rss, "ui_cpu_ms": stat(pid)[1], "tree": tree}


def main():
    dovra, page_url = sys.argv[1], sys.argv[-1]
    query = urllib.parse.parse_qs(urllib.parse.urlparse(page_url).query)
    config = {key: int(query.get(key, [default])[0])
              for key, default in (("n", 10000), ("inflight", 64), ("warmup", 200))}
    with open(os.path.join(HERE, "bridge_bench.html"), encoding="utf-8") as f:
        page = f.read().replace("/*CONFIG*/ { n: 10000, inflight: 64, warmup: 200 }",
                                json.dumps(config)).encode()
    done = threading.Event()
    state = {"proc": None}

    class Handler(http.server.BaseHTTPRequestHandler):
        def log_message(self, *args):
            pass

        def do_GET(self):
            self.send_response(200)
            self.send_header("Content-Type", "text/html; charset=utf-8")
            self.send_header("Content-Length", str(len(page)))
            self.end_headers()
            self.wfile.write(page)

        def do_POST(self):
            body = self.rfile.read(int(self.headers.get("Content-Length", 0)))
            report = json.loads(body)
            line = {"page": report, **figures(state["proc"].pid)}
            print("BENCH " + json.dumps(line), flush=True)
            self.send_response(204)
            self.end_headers()
            if report.get("kind") == "done":
                done.set()

    # The port is shared with the end-to-end tests: wait while one of them holds it.
    for attempt in range(600):
        try:
            server = http.server.ThreadingHTTPServer(FRONT_END, Handler)
            break
        except OSError:
            if attempt == 599:
                raise
            time.sleep(0.5)
    threading.Thread(target=server.serve_forever, daemon=True).start()
    main_epoch_ns = time.time_ns()
    proc = subprocess.Popen([dovra], stdout=subprocess.DEVNULL, stderr=subprocess.DEVNULL)
    state["proc"] = proc
    try:
        while not done.wait(0.1):
            if proc.poll() is not None:
                sys.exit(f"dovra ended early with status {proc.returncode}")
        line = {"page": {"kind": "exit"}, "main_epoch_ns": main_epoch_ns, **figures(proc.pid)}
        print("BENCH " + json.dumps(line), flush=True)
    finally:
        children = descendants(proc.pid) if proc.poll() is None else []
        if proc.poll() is None:
            os.kill(proc.pid, signal.SIGTERM)
            try:
                proc.wait(timeout=10)
            except subprocess.TimeoutExpired:
                os.kill(proc.pid, signal.SIGKILL)
                proc.wait()
        for child in children:
            try:
                os.kill(child, signal.SIGKILL)
            except ProcessLookupError:
                pass
        server.shutdown()


if __name__ == "__main__":
    main()
