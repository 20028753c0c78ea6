"""End-to-end harness: the real dovra binary in real WebKitGTK, on a virtual display.

A `Session` owns everything one test needs and ends all of it by pid afterwards:

- an Xvfb display (a free display number) with the openbox window manager on it;
- a private D-Bus session bus that activates nothing (so no accessibility bus, portal or
  other daemon is started behind the test's back); tests may start their own services on it;
- a throw-away HOME with its own XDG data, config, cache and runtime directories;
- a directory for stub programs, first on PATH (`add_stub`, `add_recording_stub`);
- the fixture HTTP server on 127.0.0.1:18471 (the test build's front-end URL), which serves
  tests/fixtures/ and pages a test registers, and collects the JSON that pages POST to
  /report;
- dovra itself (`launch`), with helpers for its X window, its WebKit child processes and
  closing it like the window's close button does.

Write tests as `unittest` cases deriving from `DovraTestCase`; see tests/e2e/README.md.
"""
import errno
import fcntl
import http.server
import json
import os
import re
import shutil
import signal
import socket
import subprocess
import sys
import tempfile
import threading
import time
import unittest
import urllib.parse

FIXTURE_HOST = "127.0.0.1"
FIXTURE_PORT = 18471
FRONT_END_URL = f"http://{FIXTURE_HOST}:{FIXTURE_PORT}/"
SINGLE_INSTANCE_SOCKET = "/tmp/io_dovraapp_desktop_si.sock"
# Sessions of every process on this machine take turns: they share the fixture port and the
# single-instance socket.
SESSION_LOCK = "/tmp/dovra-e2e.lock"
SESSION_LOCK_TIMEOUT = 1800
PORT_WAIT_TIMEOUT = 600
DEFAULT_TIMEOUT = float(os.environ.get("DOVRA_E2E_TIMEOUT", "30"))

# Normalized: the fixture server serves only paths below FIXTURES_DIR as it is spelled.
SOURCE_DIR = os.path.abspath(os.environ.get(
    "DOVRA_SOURCE_DIR", os.path.join(os.path.dirname(__file__), "..", "..")))
FIXTURES_DIR = os.path.join(SOURCE_DIR, "tests", "fixtures")

# The driver page the services' tests publish steps to (tests/fixtures/services/steps.py).
sys.path.insert(0, os.path.join(os.path.dirname(os.path.abspath(__file__)), "..", "fixtures",
                                "services"))
from steps import Steps, driver_page  # noqa: E402,F401


def read_source(*parts):
    """The text of a file of the repository (for example "scripts", "core-bundle.js")."""
    with open(os.path.join(SOURCE_DIR, *parts), encoding="utf-8") as f:
        return f.read()


def read_fixture(folder, name):
    """The text of tests/fixtures/<folder>/<name>."""
    return read_source("tests", "fixtures", folder, name)


def dovra_binary():
    path = os.environ.get("DOVRA_BIN") or os.path.join(SOURCE_DIR, "build", "test", "dovra")
    if not os.access(path, os.X_OK):
        raise unittest.SkipTest(f"no dovra binary at {path} (set DOVRA_BIN)")
    return path


def wait_until(predicate, timeout=DEFAULT_TIMEOUT, interval=0.05, what="condition"):
    """Polls `predicate` until it returns something truthy; returns that value."""
    end = time.monotonic() + timeout
    while True:
        value = predicate()
        if value:
            return value
        if time.monotonic() > end:
            raise TimeoutError(f"timed out after {timeout:.0f}s waiting for {what}")
        time.sleep(interval)


def end_process(proc, timeout=5):
    """Ends a process we started, by its pid: SIGTERM, then SIGKILL. Returns its status."""
    if proc.poll() is None:
        try:
            os.kill(proc.pid, signal.SIGTERM)
        except ProcessLookupError:
            pass
        try:
            proc.wait(timeout=timeout)
        except subprocess.TimeoutExpired:
            try:
                os.kill(proc.pid, signal.SIGKILL)
            except ProcessLookupError:
                pass
            proc.wait()
    return proc.returncode


def child_pids(pid):
    """Pids of the living children of `pid` (from /proc)."""
    children = []
    for entry in os.listdir("/proc"):
        if not entry.isdigit():
            continue
        try:
            with open(f"/proc/{entry}/stat") as f:
                stat = f.read()
        except OSError:
            continue
        # The command name may contain spaces and parentheses: the fields start after the last ')'.
        fields = stat[stat.rfind(")") + 2:].split()
        if len(fields) > 1 and int(fields[1]) == pid:
            children.append(int(entry))
    return children


def descendant_pids(pid):
    """Pids of the living descendants of `pid`: its children, theirs, and so on (a web
    process in WebKit's sandbox is a grandchild, under bubblewrap)."""
    found, frontier = [], [pid]
    while frontier:
        children = [child for parent in frontier for child in child_pids(parent)]
        found.extend(children)
        frontier = children
    return found


def mount_namespace(pid):
    """The mount namespace of process `pid` ("mnt:[4026531841]"), or None once it is gone."""
    try:
        return os.readlink(f"/proc/{pid}/ns/mnt")
    except OSError:
        return None


def process_name(pid):
    try:
        with open(f"/proc/{pid}/comm") as f:
            return f.read().strip()
    except OSError:
        return ""


def memory_kib(pid, field="VmRSS"):
    """A Vm* figure of /proc/<pid>/status in KiB, or None."""
    try:
        with open(f"/proc/{pid}/status") as f:
            for line in f:
                if line.startswith(field + ":"):
                    return int(line.split()[1])
    except OSError:
        pass
    return None


def process_cpu_ms(pid, thread=None):
    """User + system CPU time of process `pid` (all its threads), or of its thread `thread`
    (its main thread: `pid`), in ms; None once it is gone."""
    path = f"/proc/{pid}/stat" if thread is None else f"/proc/{pid}/task/{thread}/stat"
    try:
        with open(path) as f:
            fields = f.read().rsplit(")", 1)[1].split()
    except OSError:
        return None
    return (int(fields[11]) + int(fields[12])) * 1000 / os.sysconf("SC_CLK_TCK")


# ---------------------------------------------------------------------------------------
# Fixture server


# Prints the text on the clipboard of $DISPLAY (nothing when there is none).
CLIPBOARD_READER = """
import gi
gi.require_version("Gdk", "3.0")
gi.require_version("Gtk", "3.0")
from gi.repository import Gdk, Gtk
text = Gtk.Clipboard.get(Gdk.SELECTION_CLIPBOARD).wait_for_text()
print(text or "", end="")
"""


class FixtureServer:
    """HTTP server on 127.0.0.1:18471 standing in for the hosted application.

    Serves pages registered with `add_page` first, then files of tests/fixtures/. Every
    request is recorded (`requests`, `paths`). A POST to /report with a JSON body is kept
    in `reports`; `wait_for_report` waits for one that matches.
    """

    def __init__(self, port=FIXTURE_PORT):
        self.port = port
        self.pages = {}
        self.raw_pages = {}
        self.requests = []
        self.reports = []
        self._cond = threading.Condition()
        self._connections = []
        server = self

        class Handler(http.server.BaseHTTPRequestHandler):
            protocol_version = "HTTP/1.1"

            def log_message(self, *args):
                pass

            def _record(self, body=b""):
                with server._cond:
                    server.requests.append({
                        "method": self.command, "path": self.path,
                        "headers": dict(self.headers.items()), "body": body,
                    })
                    server._cond.notify_all()

            def _send(self, status, body, content_type="text/plain", headers=()):
                self.send_response(status)
                self.send_header("Content-Type", content_type)
                self.send_header("Content-Length", str(len(body)))
                # Nothing is cached unless the page says how (a Cache-Control of its own).
                if not any(name.lower() == "cache-control" for name, _ in headers):
                    self.send_header("Cache-Control", "no-store")
                self.send_header("Access-Control-Allow-Origin", "*")
                for name, value in headers:
                    self.send_header(name, value)
                self.end_headers()
                if self.command != "HEAD":
                    self.wfile.write(body)

            def do_OPTIONS(self):
                self._record()
                self._send(204, b"", headers=[("Access-Control-Allow-Methods", "GET, POST"),
                                              ("Access-Control-Allow-Headers", "*")])

            def do_GET(self):
                self._record()
                path = urllib.parse.urlsplit(self.path).path
                raw = server.raw_pages.get(path)
                if raw is not None:
                    # Written as it is, then the connection is closed (a response cut short).
                    self.wfile.write(raw)
                    self.wfile.flush()
                    self.close_connection = True
                    return
                page = server.pages.get(path)
                if page is not None:
                    body, content_type, headers = page
                    return self._send(200, body, content_type, headers)
                if path == "/":
                    path = "/index.html"
                file = os.path.normpath(os.path.join(FIXTURES_DIR, path.lstrip("/")))
                if file.startswith(FIXTURES_DIR + os.sep) and os.path.isfile(file):
                    with open(file, "rb") as f:
                        return self._send(200, f.read(), guess_type(file))
                self._send(404, b"not found")

            do_HEAD = do_GET

            def do_POST(self):
                length = int(self.headers.get("Content-Length") or 0)
                body = self.rfile.read(length) if length else b""
                self._record(body)
                if urllib.parse.urlsplit(self.path).path == "/report":
                    try:
                        report = json.loads(body.decode("utf-8"))
                    except ValueError:
                        report = {"unparsable": body.decode("utf-8", "replace")}
                    with server._cond:
                        server.reports.append(report)
                        server._cond.notify_all()
                    return self._send(204, b"")
                self._send(404, b"not found")

        class Server(http.server.ThreadingHTTPServer):
            allow_reuse_address = True
            daemon_threads = True

            def get_request(self):
                # Kept so that stop_listening() can end kept-alive connections too.
                connection, address = super().get_request()
                server._connections.append(connection)
                return connection, address

        # A fixture server of a program that does not take the session lock (a benchmark
        # runner) may hold the port for a while: wait for it rather than fail.
        end = time.monotonic() + PORT_WAIT_TIMEOUT
        while True:
            try:
                self._httpd = Server((FIXTURE_HOST, port), Handler)
                break
            except OSError as error:
                if error.errno != errno.EADDRINUSE or time.monotonic() > end:
                    raise
                time.sleep(0.5)
        self._thread = threading.Thread(target=self._httpd.serve_forever, daemon=True)
        self._thread.start()

    @property
    def url(self):
        return f"http://{FIXTURE_HOST}:{self.port}/"

    def add_page(self, path, body, content_type="text/html; charset=utf-8", headers=()):
        """Serves `body` (str or bytes) at `path` (for example "/" or "/other.html")."""
        if isinstance(body, str):
            body = body.encode("utf-8")
        self.pages[path] = (body, content_type, list(headers))

    def add_raw_page(self, path, data):
        """Answers a GET of `path` with the bytes `data` exactly as given (status line, headers
        and as much body as the test wants), then closes the connection."""
        self.raw_pages[path] = data

    def paths(self, method="GET"):
        with self._cond:
            return [r["path"] for r in self.requests if r["method"] == method]

    def wait_for_request(self, path, method="GET", count=1, timeout=DEFAULT_TIMEOUT):
        """Waits until `path` was requested `count` times; returns those requests."""
        def matching():
            return [r for r in self.requests
                    if r["method"] == method and urllib.parse.urlsplit(r["path"]).path == path]
        with self._cond:
            if not self._cond.wait_for(lambda: len(matching()) >= count, timeout):
                raise TimeoutError(f"no {method} {path} (x{count}) within {timeout:.0f}s; "
                                   f"saw {[r['path'] for r in self.requests]}")
            return matching()

    def wait_for_report(self, kind=None, match=None, timeout=DEFAULT_TIMEOUT, after=0):
        """The first report at index >= `after` whose "kind" is `kind` (when given) and for
        which `match(report)` holds (when given)."""
        def find():
            for report in self.reports[after:]:
                if kind is not None and report.get("kind") != kind:
                    continue
                if match is not None and not match(report):
                    continue
                return report
            return None
        with self._cond:
            found = self._cond.wait_for(find, timeout)
        if not found:
            raise TimeoutError(f"no report kind={kind!r} within {timeout:.0f}s; "
                               f"reports so far: {self.reports}")
        return found

    def report_count(self):
        with self._cond:
            return len(self.reports)

    def close(self):
        self._httpd.shutdown()
        self._httpd.server_close()
        self._thread.join(timeout=5)

    def stop_listening(self):
        """Closes the port until `listen_again()`: connections to it are refused meanwhile.
        Pages, requests and reports stay. Connections the client keeps alive end too, so
        no later request gets through."""
        self.close()
        for connection in self._connections:
            try:
                connection.shutdown(socket.SHUT_RDWR)
            except OSError:
                pass
        self._connections.clear()

    def listen_again(self):
        """Serves on the port again after `stop_listening()`."""
        self._httpd = type(self._httpd)((FIXTURE_HOST, self.port), self._httpd.RequestHandlerClass)
        self._thread = threading.Thread(target=self._httpd.serve_forever, daemon=True)
        self._thread.start()


def guess_type(path):
    ext = os.path.splitext(path)[1]
    return {
        ".html": "text/html; charset=utf-8", ".js": "text/javascript; charset=utf-8",
        ".json": "application/json", ".css": "text/css", ".png": "image/png",
    }.get(ext, "application/octet-stream")


# ---------------------------------------------------------------------------------------
# dovra process


class Dovra:
    """One launched dovra process."""

    def __init__(self, session, proc, stdout_path, stderr_path):
        self.session = session
        self.proc = proc
        self.pid = proc.pid
        self._stdout_path = stdout_path
        self._stderr_path = stderr_path
        self._seen_children = set()

    def running(self):
        return self.proc.poll() is None

    def wait(self, timeout=DEFAULT_TIMEOUT):
        """Waits for the process to end; returns its exit status."""
        return self.proc.wait(timeout=timeout)

    def stdout(self):
        with open(self._stdout_path, errors="replace") as f:
            return f.read()

    def stderr(self):
        with open(self._stderr_path, errors="replace") as f:
            return f.read()

    def children(self):
        """Living descendant processes (WebKitWebProcess, WebKitNetworkProcess, and bwrap and
        xdg-dbus-proxy around a sandboxed web process) as (pid, name)."""
        kids = [(pid, process_name(pid)) for pid in descendant_pids(self.pid)]
        self._seen_children.update(pid for pid, _ in kids)
        return kids

    def web_processes(self):
        return [pid for pid, name in self.children() if name.startswith("WebKitWebProces")]

    def window(self, name="dovra", timeout=DEFAULT_TIMEOUT):
        """The X window id of this process's visible top-level window titled `name`."""
        def find():
            if not self.running():
                raise AssertionError(f"dovra ended (status {self.proc.returncode}) before its "
                                     f"window appeared; stderr:\n{self.stderr()}")
            out = self.session.x("xdotool", "search", "--onlyvisible", "--pid", str(self.pid),
                                 "--name", f"^{name}$", check=False)
            ids = [int(line) for line in out.split()]
            return ids[0] if ids else None
        return wait_until(find, timeout, what=f"the window {name!r} of pid {self.pid}")

    def close_window(self, window_id=None):
        """Closes the window like its close button: the window manager sends WM_DELETE_WINDOW."""
        wid = window_id or self.window()
        self.session.x("wmctrl", "-i", "-c", hex(wid))

    def end(self):
        """Ends the process and every child it had, by pid. Returns the exit status."""
        self.children()
        status = end_process(self.proc)
        for pid in self._seen_children:
            try:
                os.kill(pid, signal.SIGKILL)
            except (ProcessLookupError, PermissionError):
                pass
        return status


# ---------------------------------------------------------------------------------------
# Session


def _make_home_dirs(home, runtime):
    """Makes `home` with its XDG data, config and cache directories and the runtime
    directory `runtime` (all 0700); returns the XDG_* variables naming them."""
    xdg = {
        "XDG_DATA_HOME": os.path.join(home, ".local", "share"),
        "XDG_CONFIG_HOME": os.path.join(home, ".config"),
        "XDG_CACHE_HOME": os.path.join(home, ".cache"),
        "XDG_RUNTIME_DIR": runtime,
    }
    for path in [home, *xdg.values()]:
        os.makedirs(path, mode=0o700, exist_ok=True)
    return xdg


def _take_session_lock():
    lock = open(SESSION_LOCK, "a")
    end = time.monotonic() + SESSION_LOCK_TIMEOUT
    while True:
        try:
            fcntl.flock(lock, fcntl.LOCK_EX | fcntl.LOCK_NB)
            return lock
        except BlockingIOError:
            if time.monotonic() > end:
                lock.close()
                raise TimeoutError(f"another end-to-end session held {SESSION_LOCK} for "
                                   f"{SESSION_LOCK_TIMEOUT}s")
            time.sleep(0.2)


class Session:
    """Display, window manager, session bus, HOME, stubs and fixture server for one test."""

    def __init__(self, screen="1600x1200x24", window_manager=True, bus_limits=None,
                 bus_users=()):
        self._procs = []
        self._dovras = []
        self._lock = _take_session_lock()
        self.tmp = tempfile.mkdtemp(prefix="dovra-e2e-")
        try:
            self._make_home()
            self.display = self._start_xvfb(screen)
            self.env["DISPLAY"] = self.display
            if window_manager:
                self._start_openbox()
            self._start_bus(bus_limits, bus_users)
            self.server = FixtureServer()
        except BaseException:
            self.close()
            raise

    # -- environment --

    def _make_home(self):
        self.home = os.path.join(self.tmp, "home")
        self.bin = os.path.join(self.tmp, "bin")
        os.makedirs(self.bin, mode=0o700)
        self.xdg = _make_home_dirs(self.home, os.path.join(self.tmp, "runtime"))
        keep = ("LANG", "LC_ALL", "TERM", "TZ")
        self.env = {k: os.environ[k] for k in keep if k in os.environ}
        self.env.update(self.xdg)
        self.env.update({
            "HOME": self.home,
            "PATH": self.bin + os.pathsep + "/usr/local/bin:/usr/bin:/bin",
            "USER": os.environ.get("USER", "root"),
            "GDK_BACKEND": "x11",
            "NO_AT_BRIDGE": "1",
        })

    def new_profile(self, name):
        """A fresh HOME of its own for one launch, beside the session's (so that each launch
        starts with empty site data, caches and settings, or two launches share theirs):
        the environment entries to give the launch (HOME and the XDG directories)."""
        root = os.path.join(self.tmp, "profiles", name)
        home = os.path.join(root, "home")
        return {"HOME": home, **_make_home_dirs(home, os.path.join(root, "runtime"))}

    def add_stub(self, name, script):
        """Puts an executable `name` with the text `script` first on PATH; returns its path."""
        path = os.path.join(self.bin, name)
        with open(path, "w") as f:
            f.write(script)
        os.chmod(path, 0o755)
        return path

    def add_recording_stub(self, name, exit_status=0, environment=()):
        """A stub that appends its arguments (JSON list, one line per call) to a log, and the
        values of the variables named in `environment` (JSON object, null for unset) to a
        second one."""
        log = os.path.join(self.tmp, f"{name}.calls")
        environment_log = os.path.join(self.tmp, f"{name}.environment")
        self.add_stub(name, f"""#!/usr/bin/python3
import json, os, sys
with open({log!r}, "a") as f:
    f.write(json.dumps(sys.argv[1:]) + "\\n")
with open({environment_log!r}, "a") as f:
    f.write(json.dumps({{n: os.environ.get(n) for n in {list(environment)!r}}}) + "\\n")
sys.exit({int(exit_status)})
""")
        return log

    def stub_calls(self, name):
        """The argument lists the recording stub `name` was called with, in order."""
        return self._read_lines(f"{name}.calls")

    def stub_environments(self, name):
        """For each call of the recording stub `name`, the variables it was told to record."""
        return self._read_lines(f"{name}.environment")

    def _read_lines(self, file_name):
        log = os.path.join(self.tmp, file_name)
        if not os.path.exists(log):
            return []
        with open(log) as f:
            return [json.loads(line) for line in f if line.strip()]

    def data_dir(self):
        """The web view's site-data directory of this HOME."""
        return os.path.join(self.xdg["XDG_DATA_HOME"], "io.dovraapp.desktop")

    # -- processes --

    def spawn(self, argv, env=None, **kwargs):
        """Starts a helper process that the session ends (by pid) when it closes."""
        proc = subprocess.Popen(argv, env=env or self.env, **kwargs)
        self._procs.append(proc)
        return proc

    def _start_xvfb(self, screen):
        read_fd, write_fd = os.pipe()
        try:
            self.spawn(["Xvfb", "-displayfd", str(write_fd), "-screen", "0", screen,
                        "-nolisten", "tcp", "-noreset"],
                       pass_fds=(write_fd,), stdout=subprocess.DEVNULL, stderr=subprocess.DEVNULL)
            os.close(write_fd)
            write_fd = None
            number = b""
            end = time.monotonic() + DEFAULT_TIMEOUT
            while not number.endswith(b"\n"):
                if time.monotonic() > end:
                    raise TimeoutError("Xvfb did not report its display")
                chunk = os.read(read_fd, 16)
                if not chunk:
                    raise RuntimeError("Xvfb ended before reporting its display")
                number += chunk
            return ":" + number.decode().strip()
        finally:
            os.close(read_fd)
            if write_fd is not None:
                os.close(write_fd)

    def _start_openbox(self):
        self.spawn(["openbox", "--sm-disable"], stdout=subprocess.DEVNULL,
                   stderr=subprocess.DEVNULL)
        # The window manager is ready once it owns the screen's WM selection.
        wait_until(lambda: "_NET_SUPPORTING_WM_CHECK(WINDOW)" in
                   self.x("xprop", "-root", "_NET_SUPPORTING_WM_CHECK", check=False),
                   what="openbox")

    def _start_bus(self, limits=None, users=()):
        """`limits`: dbus-daemon limits by name (for example {"max_replies_per_connection":
        50000}, as a desktop's session bus has); without them, dbus-daemon's own defaults.
        `users`: names of other users who may connect too (a program the session runs under
        another user id); by default only this process's user may."""
        limit_lines = "".join(f'  <limit name="{name}">{int(value)}</limit>\n'
                              for name, value in (limits or {}).items())
        user_lines = "".join(f'    <allow user="{name}"/>\n' for name in users)
        bus_dir = os.path.join(self.tmp, "bus")
        services = os.path.join(bus_dir, "services")
        os.makedirs(services)
        config = os.path.join(bus_dir, "session.conf")
        with open(config, "w") as f:
            f.write(f"""<!DOCTYPE busconfig PUBLIC "-//freedesktop//DTD D-Bus Bus Configuration 1.0//EN"
 "http://www.freedesktop.org/standards/dbus/1.0/busconfig.dtd">
<busconfig>
  <type>session</type>
  <listen>unix:dir={bus_dir}</listen>
  <servicedir>{services}</servicedir>
  <policy context="default">
    <allow send_destination="*" eavesdrop="true"/>
    <allow eavesdrop="true"/>
    <allow own="*"/>
{user_lines}  </policy>
{limit_lines}</busconfig>
""")
        proc = self.spawn(["dbus-daemon", "--config-file", config, "--nofork", "--nopidfile",
                           "--print-address=1"], stdout=subprocess.PIPE,
                          stderr=subprocess.DEVNULL, text=True)
        address = proc.stdout.readline().strip()
        if not address:
            raise RuntimeError("dbus-daemon did not print its address")
        self.env["DBUS_SESSION_BUS_ADDRESS"] = address
        self.bus_address = address

    def x(self, *argv, check=True, timeout=DEFAULT_TIMEOUT):
        """Runs an X client (xdotool, xprop, wmctrl...) on the session's display; its stdout."""
        result = subprocess.run(list(argv), env=self.env, capture_output=True, text=True,
                                timeout=timeout)
        if check and result.returncode != 0:
            raise RuntimeError(f"{' '.join(argv)} failed ({result.returncode}): {result.stderr}")
        return result.stdout

    def copied_text(self, window_id):
        """The text window `window_id` shows, as the user would copy it: real Select All and
        Copy keys to the activated window, then the clipboard, read by a GTK client."""
        self.x("xdotool", "windowactivate", "--sync", str(window_id))
        self.x("xdotool", "key", "--delay", "80", "ctrl+a", "ctrl+c")
        return self.x("/usr/bin/python3", "-c", CLIPBOARD_READER)

    def find_colour(self, window_id, colour):
        """Where the colour `colour` ("rrggbb") is drawn in the window `window_id`, as the
        screen shows it: {"count": pixels, "box": [left, top, width, height] or None}, in
        the window's coordinates (screen_pixels.py)."""
        info = self.x("xwininfo", "-id", str(window_id))
        rectangle = [int(re.search(name + r":\s+(-?\d+)", info).group(1))
                     for name in ("Absolute upper-left X", "Absolute upper-left Y", "Width",
                                  "Height")]
        out = self.x("/usr/bin/python3",
                     os.path.join(os.path.dirname(os.path.abspath(__file__)), "screen_pixels.py"),
                     *map(str, rectangle), colour)
        return json.loads(out)

    def start_drag_source(self, paths):
        """Starts the helper GTK window (drag_source.py) that offers `paths` as a file drag
        (text/uri-list); returns its process and its X window id once it is on screen. It
        ends by itself shortly after the drag it started ends."""
        source = self.spawn(["/usr/bin/python3", os.path.join(os.path.dirname(__file__),
                                                               "drag_source.py"), *paths],
                            stdout=subprocess.PIPE, text=True)
        source_window = source.stdout.readline().strip()
        if not source_window:
            raise RuntimeError("the drag source did not come up")
        return source, int(source_window)

    def drag_files(self, paths, window_id, x, y, steps=8):
        """Drags files (a text/uri-list) from a helper window onto `window_id`, dropping at
        (x, y) in that window's coordinates, with real X pointer events."""
        source, source_window = self.start_drag_source(paths)
        source_window = str(source_window)
        self.x("xdotool", "mousemove", "--sync", "--window", source_window, "80", "80")
        self.x("xdotool", "mousedown", "1")
        for i in range(1, 5):  # past GTK's drag threshold
            self.x("xdotool", "mousemove", "--window", source_window, str(80 + 6 * i),
                   str(80 + 6 * i))
            time.sleep(0.05)
        for i in range(1, steps + 1):  # into the target, ending at (x, y)
            self.x("xdotool", "mousemove", "--window", str(window_id),
                   str(int(x * i / steps)), str(int(y * i / steps)))
            time.sleep(0.1)
        time.sleep(0.3)
        self.x("xdotool", "mousemove", "--window", str(window_id), str(x), str(y))
        time.sleep(0.3)
        self.x("xdotool", "mouseup", "1")
        try:
            source.wait(timeout=DEFAULT_TIMEOUT)
        except subprocess.TimeoutExpired:
            raise AssertionError("the drag did not end")

    def launch(self, args=(), env=None):
        """Starts dovra (the binary of DOVRA_BIN) with this session's environment."""
        out = os.path.join(self.tmp, f"dovra-{len(self._dovras)}.out")
        err = os.path.join(self.tmp, f"dovra-{len(self._dovras)}.err")
        full_env = dict(self.env)
        full_env.update(env or {})
        with open(out, "w") as stdout, open(err, "w") as stderr:
            proc = subprocess.Popen([dovra_binary(), *args], env=full_env, cwd=self.home,
                                    stdout=stdout, stderr=stderr)
        dovra = Dovra(self, proc, out, err)
        self._dovras.append(dovra)
        return dovra

    def close(self):
        for dovra in reversed(self._dovras):
            dovra.end()
        server = getattr(self, "server", None)
        if server:
            server.close()
        for proc in reversed(self._procs):
            end_process(proc)
            if proc.stdout:
                proc.stdout.close()
        shutil.rmtree(self.tmp, ignore_errors=True)
        if self._lock is not None:
            self._lock.close()  # releases the lock
            self._lock = None

    def __enter__(self):
        return self

    def __exit__(self, *exc):
        self.close()


class DovraTestCase(unittest.TestCase):
    """A test case with a fresh Session per test (`self.session`, `self.server`)."""

    def setUp(self):
        dovra_binary()  # skip early when there is nothing to test
        self.session = Session()
        self.addCleanup(self.session.close)
        self.server = self.session.server

    def launch(self, *args, **kwargs):
        return self.session.launch(*args, **kwargs)

    def launch_page(self, page, args=()):
        """Serves `page` (the text of an HTML page) at the front end's root and launches dovra."""
        self.server.add_page("/", page)
        return self.launch(args)

    def launch_steps(self, head="", body="", first=""):
        """Launches dovra on a driver page (tests/fixtures/services/steps.py: `driver_page`
        with the extra markup given) and makes `self.steps` drive it; returns the Dovra."""
        dovra = self.launch_page(driver_page(head, body, first))
        self.steps = Steps(self.server)
        return dovra

    def launch_and_wait_for_load(self, kind="load", timeout=DEFAULT_TIMEOUT):
        """Launches dovra and waits for the page's first report of `kind`."""
        before = self.server.report_count()
        dovra = self.launch()
        try:
            report = self.server.wait_for_report(kind, after=before, timeout=timeout)
        except TimeoutError:
            raise AssertionError(f"no {kind!r} report; dovra stderr:\n{dovra.stderr()}")
        return dovra, report

    def assertEndsWith(self, dovra, status, timeout=DEFAULT_TIMEOUT):
        try:
            actual = dovra.wait(timeout)
        except subprocess.TimeoutExpired:
            self.fail(f"dovra did not end within {timeout:.0f}s")
        self.assertEqual(actual, status, f"stderr:\n{dovra.stderr()}")

    def assertClosesCleanly(self, dovra, window_id=None):
        """Closes dovra's window like its close button; the program must end with status 0."""
        dovra.close_window(window_id)
        self.assertEndsWith(dovra, 0)
