#!/usr/bin/env python3
"""Launches dovra.app (a test build: its front end is http://127.0.0.1:18471/) against a
small fixture server and checks, in a real WKWebView, that the window opens and shows the
page, that the bridge answers plugin:app|version with the version, and that a command the
front end holds no grant for is refused with the permission check's text. Then quits the
application as the user would (a Quit Apple Event) and checks that it ends with status 0.

Usage: tests/macos/launch_check.py build/test/dovra.app
Standard library only; macOS only."""

import http.server
import json
import os
import queue
import re
import subprocess
import sys
import threading

ADDRESS = ("127.0.0.1", 18471)
IDENTIFIER = "io.dovraapp.desktop"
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


def main():
    if len(sys.argv) != 2:
        sys.exit(__doc__)
    executable = os.path.join(sys.argv[1], "Contents", "MacOS", "dovra")
    if not os.access(executable, os.X_OK):
        sys.exit(f"launch check: no application at {executable}")

    server = http.server.ThreadingHTTPServer(ADDRESS, FixtureHandler)
    threading.Thread(target=server.serve_forever, daemon=True).start()
    app = subprocess.Popen([executable])
    failures = []
    try:
        try:
            seen = reports.get(timeout=TIMEOUT)
        except queue.Empty:
            seen = None
            failures.append(f"the page reported nothing within {TIMEOUT:.0f} s")
        if seen is not None:
            print("launch check: the page saw", json.dumps(seen))
            for key, expected in EXPECTED.items():
                if seen.get(key) != expected:
                    failures.append(f"{key}: expected {expected!r}, got {seen.get(key)!r}")

        quit_app = ["osascript", "-e", f'tell application id "{IDENTIFIER}" to quit']
        subprocess.run(quit_app, check=False, timeout=TIMEOUT)
        try:
            status = app.wait(timeout=TIMEOUT)
            if status != 0:
                failures.append(f"the application ended with status {status} after Quit")
        except subprocess.TimeoutExpired:
            failures.append(f"the application was still running {TIMEOUT:.0f} s after Quit")
    finally:
        if app.poll() is None:
            app.kill()
            app.wait()
        server.shutdown()

    for failure in failures:
        print("launch check FAILED:", failure, file=sys.stderr)
    if failures:
        sys.exit(1)
    print("launch check: passed")


if __name__ == "__main__":
    main()
