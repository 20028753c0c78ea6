"""The main window in real WebKitGTK: title, sizes, site data, the HTTP disk cache,
content-process crashes, exit."""
import os
import re
import signal
import time
import unittest

from harness import DEFAULT_TIMEOUT, DovraTestCase, wait_until

STORAGE_PAGE = """<!doctype html>
<html><head><meta charset="utf-8"><title>storage</title><script src="/report.js"></script></head>
<body><script>
  document.addEventListener("DOMContentLoaded", function () {
    var stored = localStorage.getItem("dovra-e2e");
    var hadCookie = document.cookie.indexOf("dovra-e2e=kept") >= 0;
    localStorage.setItem("dovra-e2e", "kept");
    document.cookie = "dovra-e2e=kept; max-age=86400; path=/";
    report({kind: "load", stored: stored, hadCookie: hadCookie,
            wrote: localStorage.getItem("dovra-e2e")});
  });
</script></body></html>
"""


# The page is never cached; its script may be, for an hour. The script reports the load.
CACHED_SCRIPT_PAGE = """<!doctype html>
<html><head><meta charset="utf-8"><title>disk cache</title><script src="/report.js"></script>
<script src="/cached.js"></script></head><body></body></html>
"""
CACHED_SCRIPT = "report({kind: 'load', url: location.href, script: 'cached.js'});"


DRAG_PAGE = """<!doctype html>
<html><head><meta charset="utf-8"><title>drag</title><script src="/report.js"></script></head>
<body style="margin:0;height:100vh"><script>
  ["dragenter", "dragover", "dragleave", "drop"].forEach(function (type) {
    window.addEventListener(type, function () { report({kind: "html-drag", type: type}); }, true);
  });
  document.addEventListener("DOMContentLoaded", function () {
    var bridge = window.__SHELL_INTERNALS__;
    var names = ["shell://drag-enter", "shell://drag-over", "shell://drag-drop",
                 "shell://drag-leave"];
    Promise.all(names.map(function (name) {
      return bridge.invoke("plugin:event|listen", {
        event: name, target: {kind: "Any"},
        handler: bridge.transformCallback(function (delivered) {
          report({kind: "shell-drag", event: delivered.event, payload: delivered.payload});
        }),
      });
    })).then(function () { report({kind: "load", url: location.href}); },
             function (error) { report({kind: "load", error: String(error)}); });
  });
</script></body></html>
"""


SIZE_PAGE = """<!doctype html>
<html><head><meta charset="utf-8"><title>size</title><script src="/report.js"></script></head>
<body><script>
  function size() {
    report({kind: "size", width: window.innerWidth, height: window.innerHeight});
  }
  document.addEventListener("DOMContentLoaded", function () {
    report({kind: "load", url: location.href});
    size();
  });
  window.addEventListener("resize", size);
</script></body></html>
"""


# A page in one colour with a WebGL canvas cleared to another, drawn by the GPU's GL or, on
# a machine without one (this test machine), by the software GL pages are not composited on.
WEBGL_PAGE = """<!doctype html>
<html><head><meta charset="utf-8"><title>webgl</title><script src="/report.js"></script></head>
<body style="margin:0;background:#3c7a1e"><canvas width="300" height="200"></canvas><script>
  document.addEventListener("DOMContentLoaded", function () {
    var gl = document.querySelector("canvas").getContext("webgl");
    if (gl) {
      gl.clearColor(0xb4 / 255, 0x28 / 255, 0x8c / 255, 1);
      gl.clear(gl.COLOR_BUFFER_BIT);
    }
    report({kind: "load", url: location.href, webgl: !!gl});
  });
</script></body></html>
"""


def geometry(session, window_id):
    out = session.x("xwininfo", "-id", str(window_id))
    width = int(re.search(r"Width: (\d+)", out).group(1))
    height = int(re.search(r"Height: (\d+)", out).group(1))
    return width, height


class WindowTest(DovraTestCase):
    def test_window_is_titled_dovra_its_web_view_1400_by_900_and_no_smaller_than_1024_by_700(self):
        self.server.add_page("/", SIZE_PAGE)
        dovra, report = self.launch_and_wait_for_load()
        self.assertEqual(self.server.paths()[0], "/")  # the first load is the front-end root
        self.assertEqual(report["url"], self.server.url)
        window = dovra.window("dovra")

        # The configured size is the web view's, what the page sees; the menu bar comes on top.
        self.wait_for_view_size(1400, 900)
        width, height = geometry(self.session, window)
        menu_bar = height - 900
        self.assertEqual(width, 1400)
        self.assertGreater(menu_bar, 0, "no menu bar above the web view")

        hints = self.session.x("xprop", "-id", str(window), "WM_NORMAL_HINTS")
        self.assertIn(f"program specified minimum size: 1024 by {700 + menu_bar}", hints)
        self.assertNotIn("maximum size", hints)
        icon = self.session.x("xprop", "-id", str(window), "_NET_WM_ICON")
        self.assertIn("32 x 32", icon)

        # Asking for less than the minimum leaves the web view at the minimum.
        self.session.x("xdotool", "windowsize", str(window), "600", "400")
        self.wait_for_view_size(1024, 700)
        self.assertEqual(geometry(self.session, window), (1024, 700 + menu_bar))
        # And growing has no upper bound short of the screen.
        self.session.x("xdotool", "windowsize", str(window), "1500", "1000")
        wait_until(lambda: geometry(self.session, window) == (1500, 1000), timeout=5,
                   what="the window to grow to 1500x1000")
        self.wait_for_view_size(1500, 1000 - menu_bar)

    def wait_for_view_size(self, width, height):
        """Waits for the page to report that its viewport is `width` x `height`."""
        def sizes():
            return [(r["width"], r["height"]) for r in self.server.reports
                    if r.get("kind") == "size"]
        try:
            wait_until(lambda: sizes() and sizes()[-1] == (width, height), timeout=10,
                       what=f"the web view to be {width}x{height}")
        except TimeoutError:
            self.fail(f"the web view is not {width}x{height}; the page saw {sizes()}")

    def test_the_page_and_its_webgl_canvas_are_drawn_whether_or_not_there_is_a_gpu(self):
        self.server.add_page("/", WEBGL_PAGE)
        dovra, report = self.launch_and_wait_for_load()
        self.assertTrue(report["webgl"], "no WebGL context")
        window = dovra.window("dovra")
        page = wait_until(lambda: self.session.find_colour(window, "3c7a1e")["box"], timeout=10,
                          what="the page's background on screen")
        canvas = wait_until(lambda: self.session.find_colour(window, "b4288c")["box"],
                            timeout=10, what="the WebGL canvas on screen")
        self.assertEqual(canvas[2:], [300, 200])
        self.assertGreater(page[2], 1000)

    def test_closing_the_window_ends_the_program_with_status_0(self):
        dovra, _ = self.launch_and_wait_for_load()
        self.assertClosesCleanly(dovra)

    def test_site_data_survives_a_restart(self):
        self.server.add_page("/", STORAGE_PAGE)
        first, report = self.launch_and_wait_for_load()
        self.assertIsNone(report["stored"])
        self.assertFalse(report["hadCookie"])
        self.assertEqual(report["wrote"], "kept")
        self.assertClosesCleanly(first)
        self.assertTrue(os.path.isdir(self.session.data_dir()), "no site data directory")

        second, report = self.launch_and_wait_for_load()
        self.assertEqual(report["stored"], "kept")
        self.assertTrue(report["hadCookie"])
        root_requests = self.server.wait_for_request("/", count=2)
        self.assertIn("dovra-e2e=kept", root_requests[1]["headers"].get("Cookie", ""))
        self.assertClosesCleanly(second)

    def test_a_restart_takes_the_cacheable_files_from_the_http_disk_cache(self):
        self.server.add_page("/", CACHED_SCRIPT_PAGE)
        self.server.add_page("/cached.js", CACHED_SCRIPT, "text/javascript",
                             headers=[("Cache-Control", "max-age=3600")])
        records = os.path.join(self.session.xdg["XDG_CACHE_HOME"], "io.dovraapp.desktop",
                               "WebKitCache")
        for launch in ("cold", "warm"):
            dovra, report = self.launch_and_wait_for_load()
            self.assertEqual(report["script"], "cached.js", launch)
            # WebKit writes its records a moment after the load: a window closed before
            # then leaves nothing to be served.
            wait_until(lambda: any("Records" in folder and files
                                   for folder, _, files in os.walk(records)),
                       what="the disk cache's record of the script")
            self.assertClosesCleanly(dovra)
        self.assertEqual(len(self.server.wait_for_request("/", count=2)), 2)
        self.assertEqual(self.server.paths().count("/cached.js"), 1,
                         "the warm start fetched the script again")

    def test_a_killed_web_content_process_reloads_the_page(self):
        dovra, _ = self.launch_and_wait_for_load()
        before = self.server.report_count()
        web = wait_until(dovra.web_processes, what="a WebKitWebProcess child")
        for pid in web:
            os.kill(pid, signal.SIGKILL)
        report = self.server.wait_for_report("load", after=before)
        self.assertEqual(report["url"], self.server.url)
        self.assertTrue(dovra.running())
        # The reloaded page runs in a new content process.
        self.assertTrue(set(wait_until(dovra.web_processes, what="a new web process")) - set(web))
        self.assertClosesCleanly(dovra)

    def test_a_file_drag_is_taken_by_the_shell_and_never_reaches_the_page(self):
        self.server.add_page("/", DRAG_PAGE)
        dovra, report = self.launch_and_wait_for_load()
        self.assertNotIn("error", report)
        dropped = os.path.join(self.session.home, "dropped file.txt")
        with open(dropped, "w") as f:
            f.write("dropped")
        window = dovra.window()
        self.session.drag_files([dropped], window, 700, 450)

        drop = self.server.wait_for_report(
            "shell-drag", match=lambda r: r["event"] == "shell://drag-drop")
        self.assertEqual(drop["payload"]["paths"], [dropped])
        self.assertGreater(drop["payload"]["position"]["y"], 0)
        events = [r["event"] for r in self.server.reports if r.get("kind") == "shell-drag"]
        self.assertEqual(events[0], "shell://drag-enter")
        self.assertEqual(events[-1], "shell://drag-drop")
        self.assertNotIn("shell://drag-leave", events)
        enter = next(r for r in self.server.reports if r.get("event") == "shell://drag-enter")
        self.assertEqual(enter["payload"]["paths"], [dropped])
        # The web view saw nothing: no HTML drag events, and the file was not opened.
        self.assertFalse([r for r in self.server.reports if r.get("kind") == "html-drag"])
        self.assertEqual(self.server.paths().count("/"), 1)
        self.assertTrue(dovra.running())


if __name__ == "__main__":
    unittest.main()
