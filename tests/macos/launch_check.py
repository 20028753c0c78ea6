#!/usr/bin/env python3
"""Launches dovra.app (a test build: its front end is http://127.0.0.1:18471/) against a
small fixture server and checks, in a real WKWebView, that the window opens and shows the
page, that the bridge answers plugin:app|version with the version, and that a command the
front end holds no grant for is refused with the permission check's text. Then stops the
application with SIGTERM, which it handles as its Quit (AppKit's termination), and checks that
it ends with status 0. No Apple Events: a hosted runner has nobody to allow Automation.

Usage: tests/macos/launch_check.py build/test/dovra.app
Standard library only; macOS only."""

import http.server
import json
import os
import queue
import re
import signal
import subprocess
import sys
import threading
import time

# The test variant's front end. Another port serves only the check's own test, whose stand-in
# application reads it from the environment too.
ADDRESS = ("127.0.0.1", int(os.environ.get("DOVRA_MAC_CHECK_PORT", "18471")))
TIMEOUT = float(os.environ.get("DOVRA_MAC_CHECK_TIMEOUT", "60"))  # a slow hosted runner
REPOSITORY = os.path.dirname(os.path.dirname(os.path.dirname(os.path.abspath(__file__))))


def project_version():
    """What plugin:app|version answers: the version of the top CMakeLists.txt's project()."""
    with open(os.path.join(REPOSITORY, "CMakeLists.txt"), encoding="utf-8") as f:
        found = re.search(r"project\(\s*dovra\s+VERSION\s+([0-9.]+)", f.read())
    if not found:
        sys.exit("launch check: no project version in CMakeLists.txt")
    return found.group(1)


EXPECTED = {
    "visibility": "visible",
    "version": {"value": project_version()},
    "refused": {"error": "Command plugin:window|start_dragging not allowed by ACL"},
}

# The page waits (a little) for its window to be on screen, calls the bridge twice and
# posts what it saw.
PAGE = b"""<!doctype html><meta charset="utf-8"><title>dovra on macOS</title>
<script>
async function settle(call) {
  try { return {value: await call}; } catch (e) { return {error: String(e)}; }
}
function onScreen() {
  if (document.visibilityState === "visible") return Promise.resolve();
  return new Promise((resolve) => {
    document.addEventListener("visibilitychange", resolve, {once: true});
    setTimeout(resolve, 10000);
  });
}
addEventListener("DOMContentLoaded", async () => {
  const internals = window.__SHELL_INTERNALS__;
  const seen = {bridge: typeof internals};
  await onScreen();
  seen.visibility = document.visibilityState;
  if (internals) {
    seen.version = await settle(internals.invoke("plugin:app|version"));
    seen.refused = await settle(internals.invoke("plugin:window|start_dragging"));
  }
  fetch("/report", {method: "POST", headers: {"Content-Type": "application/json"},
                    body: JSON.stringify(seen)});
});
</script>
<p>The macOS launch check.</p>
"""

reports = queue.Queue()


class FixtureHandler(http.server.BaseHTTPRequestHandler):
    def do_GET(self):
        if self.path != "/":
            self.send_error(404)
            return
        self.send_response(200)
        self.send_header("Content-Type", "text/html; charset=utf-8")
        self.send_header("Content-Length", str(len(PAGE)))
        self.end_headers()
        self.wfile.write(PAGE)

    def do_POST(self):
        if self.path != "/report":
            self.send_error(404)
            return
        body = self.rfile.read(int(self.headers.get("Content-Length", "0")))
        self.send_response(204)
        self.end_headers()
        try:
            reports.put(json.loads(body))
        except ValueError:
            reports.put({"unreadable report": body.decode("utf-8", "replace")})

    def log_message(self, format, *args):
        sys.stderr.write("fixture server: " + (format % args) + "\n")


def wait_for_report(app):
    """The page's report, or None with why there is none: the wait ran out, or the
    application ended first."""
    deadline = time.monotonic() + TIMEOUT
    while time.monotonic() < deadline:
        try:
            return reports.get(timeout=0.5), None
        except queue.Empty:
            status = app.poll()
            if status is not None:
                return None, f"the application ended (status {status}) before the page reported"
    return None, f"the page reported nothing within {TIMEOUT:.0f} s"


def stop(app):
    """Stops the application with SIGTERM; what went wrong, or None."""
    if app.poll() is not None:
        return None  # already reported as ended before the page reported
    app.send_signal(signal.SIGTERM)
    try:
        status = app.wait(timeout=TIMEOUT)
    except subprocess.TimeoutExpired:
        return f"the application was still running {TIMEOUT:.0f} s after SIGTERM"
    if status != 0:
        return f"the application ended with status {status} after SIGTERM"
    return None


def main():
    if len(sys.argv) != 2:
        sys.exit(__doc__)
    executable = os.path.join(sys.argv[1], "Contents", "MacOS", "dovra")
    if not os.access(executable, os.X_OK):
        sys.exit(f"launch check: no application at {executable}")

    try:
        server = http.server.ThreadingHTTPServer(ADDRESS, FixtureHandler)
    except OSError as error:
        sys.exit(f"launch check: cannot serve on {ADDRESS[0]}:{ADDRESS[1]}: {error}")
    threading.Thread(target=server.serve_forever, daemon=True).start()
    app = subprocess.Popen([executable])
    failures = []
    try:
        seen, missing = wait_for_report(app)
        if missing:
            failures.append(missing)
        else:
            print("launch check: the page saw", json.dumps(seen))
            for key, expected in EXPECTED.items():
                if seen.get(key) != expected:
                    failures.append(f"{key}: expected {expected!r}, got {seen.get(key)!r}")
        stopped = stop(app)
        if stopped:
            failures.append(stopped)
    finally:
        if app.poll() is None:
            app.kill()
            try:
                app.wait(timeout=TIMEOUT)
            except subprocess.TimeoutExpired:
                failures.append(f"the application did not end {TIMEOUT:.0f} s after SIGKILL")
        server.shutdown()

    for failure in failures:
        print("launch check FAILED:", failure, file=sys.stderr)
    if failures:
        sys.exit(1)
    print("launch check: passed")


if __name__ == "__main__":
    main()
