#!/usr/bin/env python3
"""tests/macos/launch_check.py against stand-in applications (runs anywhere): it passes an
application that reports what it should and ends with status 0 on SIGTERM, and fails with
a clear message, never a traceback, when the application reports something else, reports
nothing, ends early, or does not end on SIGTERM.

Usage: launch_check_test.py <repository root>"""

import os
import socket
import subprocess
import sys
import tempfile
import textwrap
import unittest

ROOT = sys.argv.pop(1) if len(sys.argv) > 1 else os.path.join(os.path.dirname(__file__), "..", "..")
CHECK = os.path.join(ROOT, "tests", "macos", "launch_check.py")

# A stand-in for dovra.app's executable: loads the page's report as the real page would
# post it (`report` is a JSON text or None), then waits for SIGTERM.
APP = textwrap.dedent("""\
    #!{python}
    import json, os, signal, sys, time, urllib.request
    base = "http://127.0.0.1:" + os.environ["DOVRA_MAC_CHECK_PORT"]
    behaviour = {behaviour!r}
    if behaviour == "ends early":
        sys.exit(3)
    signal.signal(signal.SIGTERM, signal.SIG_IGN if behaviour == "ignores SIGTERM"
                  else lambda *_: sys.exit(0))
    urllib.request.urlopen(base + "/", timeout=10).read()
    report = {report!r}
    if report is not None:
        request = urllib.request.Request(base + "/report", data=report.encode(),
                                         headers={{"Content-Type": "application/json"}})
        urllib.request.urlopen(request, timeout=10).read()
    while True:
        time.sleep(0.1)
    """)


def project_version():
    sys.path.insert(0, os.path.dirname(CHECK))
    import launch_check
    return launch_check.project_version()


GOOD_REPORT = ('{"bridge": "object", "visibility": "visible", "version": {"value": "%s"}, '
               '"refused": {"error": "Command plugin:window|start_dragging not allowed by ACL"}}'
               % project_version())


def free_port():
    with socket.socket() as s:
        s.bind(("127.0.0.1", 0))
        return s.getsockname()[1]


def run_check(behaviour, report):
    """Runs the check on a stand-in bundle; (status, output)."""
    with tempfile.TemporaryDirectory() as bundle:
        macos = os.path.join(bundle, "Contents", "MacOS")
        os.makedirs(macos)
        app = os.path.join(macos, "dovra")
        with open(app, "w", encoding="utf-8") as f:
            f.write(APP.format(python=sys.executable, behaviour=behaviour, report=report))
        os.chmod(app, 0o755)
        env = dict(os.environ, DOVRA_MAC_CHECK_TIMEOUT="3", DOVRA_MAC_CHECK_PORT=str(free_port()))
        done = subprocess.run([sys.executable, CHECK, bundle], capture_output=True, text=True,
                              env=env, timeout=60)
        return done.returncode, done.stdout + done.stderr


class LaunchCheck(unittest.TestCase):
    def test_an_application_that_does_everything_passes(self):
        status, output = run_check("ends on SIGTERM", GOOD_REPORT)
        self.assertEqual(status, 0, output)
        self.assertIn("launch check: passed", output)

    def test_each_fault_is_reported_clearly(self):
        cases = [
            ("wrong answer", "ends on SIGTERM", GOOD_REPORT.replace('"visible"', '"hidden"'),
             "visibility: expected 'visible', got 'hidden'"),
            ("no report", "ends on SIGTERM", None, "the page reported nothing within 3 s"),
            ("ends early", "ends early", None,
             "the application ended (status 3) before the page reported"),
            ("stays on SIGTERM", "ignores SIGTERM", GOOD_REPORT,
             "the application was still running 3 s after SIGTERM"),
        ]
        for name, behaviour, report, expected in cases:
            with self.subTest(name):
                status, output = run_check(behaviour, report)
                self.assertEqual(status, 1, output)
                self.assertIn("launch check FAILED: " + expected, output)
                self.assertNotIn("Traceback", output)


if __name__ == "__main__":
    unittest.main()
