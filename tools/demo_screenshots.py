#!/usr/bin/python3
"""Takes the demo's screenshots for the README: runs the demo build (tools/run.sh --demo's
dovra and front end) on a virtual X display, plays the panels with the keyboard as a user
would, and writes PNGs of the window into docs/images/.

Builds the `demo` preset first when build/demo/dovra is missing. Needs Xvfb, dbus-daemon,
xdotool and python3-gi (tools/setup.sh installs them).

Usage: tools/demo_screenshots.py [--out DIR]
"""
import argparse
import fcntl
import os
import shutil
import signal
import socket
import subprocess
import sys
import tempfile
import time
import urllib.parse

import gi

gi.require_version("Gdk", "3.0")
gi.require_version("GdkPixbuf", "2.0")

ROOT = os.path.dirname(os.path.dirname(os.path.abspath(__file__)))
DOVRA = os.path.join("build", "demo", "dovra")
DEMO_PORT = 18472
WINDOW_SIZE = (1200, 800)
# One dovra instance runs per machine (its single-instance socket is in /tmp); the
# end-to-end tests take turns through this lock, and so does this script.
SESSION_LOCK = "/tmp/dovra-e2e.lock"
# Time for the page to draw what the last key did; these are pictures, not checks.
SETTLE_SECONDS = 1.5
TIMEOUT_SECONDS = 60

# The order in which Tab reaches the page's controls (demo/www/index.html).
CONTROLS = ["notify-bridge", "notify-web", "attention", "event-name", "event-payload",
            "event-listen", "event-emit", "event-unlisten", "sign-in-start", "refused-command",
            "refused-call"]


def wait_for(predicate, what):
    end = time.monotonic() + TIMEOUT_SECONDS
    while time.monotonic() < end:
        value = predicate()
        if value:
            return value
        time.sleep(0.1)
    sys.exit(f"demo_screenshots: gave up waiting for {what}")


class DemoSession:
    """Xvfb, a private session bus, the demo server and dovra, all ended by pid on close."""

    def __init__(self, tmp):
        self.tmp = tmp
        self.procs = []
        self.env = self._environment()
        self._start_xvfb()
        self._start_bus()
        self._start_server()

    def _environment(self):
        home = os.path.join(self.tmp, "home")
        stubs = os.path.join(self.tmp, "stubs")
        runtime = os.path.join(self.tmp, "runtime")
        for path in (home, stubs, runtime):
            os.makedirs(path, mode=0o700)
        # No browser plays its part: the opener only notes the sign-in URL it was given.
        self.opened_file = os.path.join(self.tmp, "xdg-open.calls")
        opener = os.path.join(stubs, "xdg-open")
        with open(opener, "w") as f:
            f.write(f'#!/bin/sh\nprintf "%s\\n" "$1" >> "{self.opened_file}"\n')
        os.chmod(opener, 0o755)
        env = {key: value for key, value in os.environ.items()
               if key in ("LANG", "LC_ALL", "TERM", "USER", "LOGNAME")}
        env.update(HOME=home, XDG_RUNTIME_DIR=runtime, GDK_BACKEND="x11",
                   XDG_DATA_HOME=os.path.join(home, ".local", "share"),
                   XDG_CONFIG_HOME=os.path.join(home, ".config"),
                   XDG_CACHE_HOME=os.path.join(home, ".cache"),
                   PATH=f"{stubs}:/usr/local/bin:/usr/bin:/bin")
        return env

    def spawn(self, argv, **kwargs):
        proc = subprocess.Popen(argv, env=self.env, cwd=ROOT, **kwargs)
        self.procs.append(proc)
        return proc

    def _start_xvfb(self):
        read, write = os.pipe()
        self.spawn(["Xvfb", "-displayfd", str(write), "-screen", "0", "1400x1000x24",
                    "-nolisten", "tcp"], pass_fds=(write,), stderr=subprocess.DEVNULL)
        os.close(write)
        with os.fdopen(read) as display:
            number = display.readline().strip()
        if not number:
            sys.exit("demo_screenshots: Xvfb did not start")
        self.env["DISPLAY"] = f":{number}"

    def _start_bus(self):
        bus = self.spawn(["dbus-daemon", "--session", "--nofork", "--print-address"],
                         stdout=subprocess.PIPE, text=True)
        self.env["DBUS_SESSION_BUS_ADDRESS"] = bus.stdout.readline().strip()

    def _start_server(self):
        # The binary's path as the page shows it: relative, so the pictures show no
        # machine's directories.
        self.spawn([sys.executable, os.path.join("demo", "serve.py"), "--port", str(DEMO_PORT),
                    "--dovra", DOVRA], stderr=subprocess.DEVNULL)

        def answers():
            try:
                socket.create_connection(("127.0.0.1", DEMO_PORT), timeout=1).close()
                return True
            except OSError:
                return False
        wait_for(answers, f"the demo server on port {DEMO_PORT}")

    def x(self, *argv):
        return subprocess.run(argv, env=self.env, check=True, capture_output=True,
                              text=True).stdout

    def launch(self, *args, extra_env=None):
        env = dict(self.env, **(extra_env or {}))
        proc = subprocess.Popen([DOVRA, *args], env=env, cwd=ROOT, stdout=subprocess.DEVNULL,
                                stderr=subprocess.DEVNULL)
        self.procs.append(proc)
        return proc

    def window_of(self, proc):
        def find():
            out = subprocess.run(["xdotool", "search", "--onlyvisible", "--pid", str(proc.pid)],
                                 env=self.env, capture_output=True, text=True).stdout.split()
            return out[-1] if out else None
        window = wait_for(find, "dovra's window")
        self.x("xdotool", "windowsize", "--sync", window, *map(str, WINDOW_SIZE))
        self.x("xdotool", "windowmove", "--sync", window, "0", "0")
        return window

    def keys(self, window, *keys):
        self.x("xdotool", "windowfocus", "--sync", window)
        self.x("xdotool", "key", "--delay", "120", *keys)
        time.sleep(SETTLE_SECONDS)

    def opened(self):
        if not os.path.exists(self.opened_file):
            return []
        with open(self.opened_file) as f:
            return f.read().split()

    def close(self):
        for proc in reversed(self.procs):
            if proc.poll() is None:
                proc.send_signal(signal.SIGTERM)
                try:
                    proc.wait(timeout=5)
                except subprocess.TimeoutExpired:
                    proc.kill()
                    proc.wait()


def press(session, window, control, focused=None):
    """Moves the keyboard focus forward to `control` (from `focused`, or from the start of
    a freshly loaded page) and presses it."""
    start = CONTROLS.index(focused) if focused else -1
    tabs = ["Tab"] * (CONTROLS.index(control) - start)
    session.keys(window, *tabs, "Return")


def screenshot(session, window, path):
    from gi.repository import Gdk  # after DISPLAY names the virtual display

    info = session.x("xwininfo", "-id", window)
    field = {line.split(":")[0].strip(): line.split(":")[1].strip()
             for line in info.splitlines() if ":" in line}
    x, y = int(field["Absolute upper-left X"]), int(field["Absolute upper-left Y"])
    width, height = int(field["Width"]), int(field["Height"])
    shot = Gdk.pixbuf_get_from_window(Gdk.get_default_root_window(), x, y, width, height)
    shot.savev(path, "png", ["compression"], ["9"])
    print(f"demo_screenshots: wrote {os.path.relpath(path, ROOT)}")


def take(session, out):
    dovra = session.launch()
    window = session.window_of(dovra)
    time.sleep(SETTLE_SECONDS * 2)  # the page's first load and layout
    screenshot(session, window, os.path.join(out, "demo-start.png"))

    press(session, window, "notify-bridge")
    press(session, window, "notify-web", focused="notify-bridge")
    press(session, window, "event-listen", focused="notify-web")
    press(session, window, "event-emit", focused="event-listen")
    press(session, window, "sign-in-start", focused="event-emit")
    provider = wait_for(session.opened, "the sign-in URL handed to the opener")[0]
    screenshot(session, window, os.path.join(out, "demo-panels.png"))

    # The provider's answer, played by hand as the page explains: a later launch with the
    # link hands it to the running dovra.
    state = urllib.parse.parse_qs(urllib.parse.urlsplit(provider).query)["state"][0]
    link = f"dovra://auth/callback?code=demo-{state}#state={state}"
    if session.launch(link).wait(timeout=TIMEOUT_SECONDS) != 0:
        sys.exit("demo_screenshots: the later launch did not hand the link over")
    time.sleep(SETTLE_SECONDS * 2)  # the return's load
    press(session, window, "refused-call")
    screenshot(session, window, os.path.join(out, "demo-sign-in-return.png"))

    dovra.terminate()
    dovra.wait(timeout=TIMEOUT_SECONDS)

    # The same page in the dark.
    dark = session.launch(extra_env={"GTK_THEME": "Adwaita:dark"})
    window = session.window_of(dark)
    time.sleep(SETTLE_SECONDS * 2)
    press(session, window, "refused-call")
    screenshot(session, window, os.path.join(out, "demo-dark.png"))


def main():
    parser = argparse.ArgumentParser(description=__doc__.splitlines()[0])
    parser.add_argument("--out", default=os.path.join(ROOT, "docs", "images"))
    out = os.path.abspath(parser.parse_args().out)
    os.chdir(ROOT)
    if not os.access(DOVRA, os.X_OK):
        subprocess.run(["cmake", "--preset", "demo"], check=True)
        subprocess.run(["cmake", "--build", "--preset", "demo", "-j2"], check=True)
    os.makedirs(out, exist_ok=True)

    with open(SESSION_LOCK, "a") as lock:
        fcntl.flock(lock, fcntl.LOCK_EX)
        tmp = tempfile.mkdtemp(prefix="dovra-demo-shots-")
        session = None
        try:
            session = DemoSession(tmp)
            os.environ["DISPLAY"] = session.env["DISPLAY"]
            take(session, out)
        finally:
            if session:
                session.close()
            shutil.rmtree(tmp, ignore_errors=True)


if __name__ == "__main__":
    main()
