"""The web content process in real WebKitGTK: it runs in WebKit's sandbox (its own mount
namespace, the user's files out of its sight) with the bridge working; a page that stops
responding gets the "isn't responding" question, whose Reload loads it in a new process and
which goes away by itself when the page comes back; closing the window while the page hangs
ends the program with 0; a content process that crashes twice in a row leaves the built-in
page, with no reload storm, until Try again. Where the system refuses the sandbox or its
D-Bus proxy cannot start, dovra works without it and says so once."""
import os
import signal
import subprocess
import tempfile

from harness import (DovraTestCase, child_pids, descendant_pids, dovra_binary, end_process,
                     mount_namespace, process_name, wait_until)

QUESTION = "dovra isn't responding"
TRY_AGAIN_BLUE = "0a66d6"  # the built-in page's button, light theme


def process_state(pid):
    """The state letter of process `pid` ("Z" for a zombie), or "" once it is gone."""
    try:
        with open(f"/proc/{pid}/stat") as f:
            stat = f.read()
    except OSError:
        return ""
    return stat[stat.rfind(")") + 2:].split()[0]

# Reports each document's load with an id of its own and what the bridge answers, then
# polls /order: "<id> <ms>" makes that document busy-loop for ms milliseconds (for ever when
# negative), once; any other document goes on as it is.
PAGE = """<!doctype html><meta charset="utf-8"><title>page</title>
<script src="/report.js"></script><script>
  const doc = Math.random().toString(36).slice(2);
  document.addEventListener("DOMContentLoaded", async () => {
    let version;
    try {
      version = await window.__SHELL_INTERNALS__.invoke("plugin:app|version");
    } catch (e) {
      version = "refused: " + e;
    }
    await report({ kind: "load", doc, version, url: location.href });
    for (;;) {
      const order = await (await fetch("/order", { cache: "no-store" })).text();
      if (order.startsWith(doc + " ")) {
        const ms = Number(order.split(" ")[1]);
        await report({ kind: "hanging", doc });
        const end = ms < 0 ? Infinity : Date.now() + ms;
        while (Date.now() < end) {}
        report({ kind: "recovered", doc });
        return;
      }
      await new Promise((done) => setTimeout(done, 100));
    }
  });
</script><body>the page</body>"""


class WebContentTest(DovraTestCase):
    def launch_page_and_wait(self, env=None):
        self.server.add_page("/order", "none", content_type="text/plain")
        self.server.add_page("/", PAGE)
        dovra = self.launch(env=env)
        load = self.server.wait_for_report("load")
        return dovra, dovra.window(), load

    def hang(self, window, load, ms=-1):
        """Makes the document of `load` busy-loop, then types into the window as a user would:
        WebKit finds the page unresponsive when the key it sends goes unanswered."""
        after = self.server.report_count()
        self.server.add_page("/order", f"{load['doc']} {ms}", content_type="text/plain")
        self.server.wait_for_report("hanging", after=after)
        self.session.x("xdotool", "windowactivate", "--sync", str(window))
        self.session.x("xdotool", "key", "a")

    def question(self, dovra, timeout=60):
        def find():
            out = self.session.x("xdotool", "search", "--all", "--onlyvisible", "--pid", str(dovra.pid),
                                 "--name", f"^{QUESTION}$", check=False)
            ids = out.split()
            return int(ids[0]) if ids else None
        return wait_until(find, timeout, what="the isn't-responding question")

    def question_shown(self, dovra):
        return bool(self.session.x("xdotool", "search", "--all", "--onlyvisible", "--pid", str(dovra.pid),
                                   "--name", f"^{QUESTION}$", check=False).split())

    def test_the_web_process_runs_in_the_sandbox_and_the_bridge_answers(self):
        planted = os.path.join(self.session.home, "private-notes.txt")
        with open(planted, "w") as f:
            f.write("not for web pages")
        # The sandbox's trial of the D-Bus proxy makes its throw-away directory in here.
        temporary = tempfile.mkdtemp(dir=self.session.tmp)
        dovra, window, load = self.launch_page_and_wait(env={"TMPDIR": temporary})
        self.assertEqual(load["version"], "1.6.3")
        self.assertEqual(os.listdir(temporary), [])
        self.assertEqual([pid for pid, _ in dovra.children() if process_state(pid) == "Z"], [])
        web = dovra.web_processes()
        self.assertTrue(web, "no web process")
        own = mount_namespace(dovra.pid)
        for pid in web:
            self.assertNotEqual(mount_namespace(pid), own, f"web process {pid} shares dovra's "
                                                           f"mount namespace")
            # What the web process sees at the planted file's path: nothing.
            self.assertFalse(os.path.exists(f"/proc/{pid}/root{planted}"))
        self.assertNotIn("WITHOUT", dovra.stderr())
        self.assertClosesCleanly(dovra, window)

    def launch_wrapped(self, bwrap_options, name, env=None):
        """Launches dovra under bwrap --dev-bind / / with `bwrap_options` (the system as dovra
        sees it, changed in one place); waits for its page's load. Returns the wrapper, dovra's
        pid, the load report and the path of dovra's standard error. Ending the wrapper ends
        dovra (--die-with-parent): the session ends the wrapper it started."""
        self.server.add_page("/order", "none", content_type="text/plain")
        self.server.add_page("/", PAGE)
        errors = os.path.join(self.session.tmp, f"{name}.err")
        after = self.server.report_count()
        with open(errors, "w") as err:
            wrapper = self.session.spawn(
                ["bwrap", "--dev-bind", "/", "/", "--die-with-parent", *bwrap_options, "--",
                 os.path.abspath(dovra_binary())],
                env={**self.session.env, **(env or {})}, cwd=self.session.home,
                stdout=subprocess.DEVNULL, stderr=err)

        def loaded():
            if wrapper.poll() is not None:
                with open(errors) as f:
                    raise AssertionError(f"dovra ended (status {wrapper.returncode}) before its "
                                         f"page loaded; stderr:\n{f.read()}")
            try:
                return self.server.wait_for_report("load", after=after, timeout=0.1)
            except TimeoutError:
                return None
        try:
            load = wait_until(loaded, what="the page's load")
        except BaseException:
            self.end_wrapped(wrapper)
            raise
        return wrapper, child_pids(wrapper.pid)[0], load, errors

    def end_wrapped(self, wrapper):
        """Ends the wrapper and everything under it, when a check failed midway."""
        if wrapper.poll() is None:
            for pid in reversed(descendant_pids(wrapper.pid)):
                try:
                    os.kill(pid, signal.SIGKILL)
                except ProcessLookupError:
                    pass
            end_process(wrapper)

    def assertWorksUnsandboxed(self, dovra, load, errors):
        """The page loaded and the bridge answered; the web process shares dovra's mount
        namespace; standard error has the one line about it. Returns that line."""
        self.assertEqual(load["version"], "1.6.3")
        web = [pid for pid in descendant_pids(dovra)
               if process_name(pid).startswith("WebKitWebProces")]
        self.assertTrue(web)
        for pid in web:
            self.assertEqual(mount_namespace(pid), mount_namespace(dovra))
        with open(errors) as f:
            said = f.read()
        self.assertEqual(said.count("web pages run WITHOUT WebKit's sandbox"), 1, said)
        self.assertIn("Troubleshooting", said)
        return next(line for line in said.splitlines() if "WITHOUT" in line)

    def assertWrapperClosesCleanly(self, wrapper, dovra):
        window = self.session.x("xdotool", "search", "--all", "--onlyvisible", "--pid",
                                str(dovra), "--name", "^dovra$").split()[0]
        self.session.x("wmctrl", "-i", "-c", hex(int(window)))
        self.assertEqual(wrapper.wait(timeout=30), 0)

    def test_where_user_namespaces_are_refused_it_works_unsandboxed_and_says_so_once(self):
        # bwrap's --disable-userns: nothing under it may make a user namespace, as on a
        # system that forbids them.
        wrapper, dovra, load, errors = self.launch_wrapped(
            ["--unshare-user", "--disable-userns"], "refused")
        self.assertWorksUnsandboxed(dovra, load, errors)
        self.assertWrapperClosesCleanly(wrapper, dovra)

    def test_where_the_dbus_proxy_cannot_start_it_works_unsandboxed_and_says_so_once(self):
        # WebKit starts a sandboxed web process only once its D-Bus proxy has said it is
        # ready, and ends the program when the proxy ends first (or waits for ever). Each
        # broken proxy is put over the real one for dovra alone; programs are compiled here,
        # as a script finds no shell in the sandbox WebKit runs the proxy in.
        broken = {
            "exits at once": ("c", "int main(void) { return 1; }", "(exit status 1)"),
            "crashes": ("c", "#include <signal.h>\nint main(void) { raise(SIGSEGV); }",
                        "(exit status 139)"),
            "never says it is ready": ("c", "#include <unistd.h>\nint main(void) { pause(); }",
                                       "did not say it was ready"),
            "drops its descriptors and stays": (
                "c", "#include <unistd.h>\n"
                     "int main(void) { for (int fd = 3; fd < 1024; fd++) close(fd); pause(); }",
                "did not say it was ready"),
            "is a script": ("sh", "#!/bin/sh\nexec sleep 600\n", "No such file or directory"),
        }
        for what, (kind, source, reason) in broken.items():
            with self.subTest(what):
                name = what.replace(" ", "-")
                proxy = os.path.join(self.session.tmp, f"{name}-proxy")
                if kind == "c":
                    subprocess.run(["cc", "-x", "c", "-o", proxy, "-"], input=source, text=True,
                                   check=True)
                else:
                    with open(proxy, "w") as f:
                        f.write(source)
                    os.chmod(proxy, 0o755)
                # The trial's throw-away directory is made in here.
                temporary = tempfile.mkdtemp(dir=self.session.tmp)
                wrapper, dovra, load, errors = self.launch_wrapped(
                    ["--ro-bind", proxy, "/usr/bin/xdg-dbus-proxy"], name,
                    env={"TMPDIR": temporary})
                try:
                    line = self.assertWorksUnsandboxed(dovra, load, errors)
                    self.assertIn("/usr/bin/xdg-dbus-proxy", line)
                    self.assertIn(reason, line)
                    # The tried proxy has ended and is reaped, its files are gone.
                    self.assertEqual(
                        [(pid, process_name(pid)) for pid in descendant_pids(dovra)
                         if process_name(pid) in ("bwrap", "xdg-dbus-proxy", "sleep")
                         or process_state(pid) == "Z"], [])
                    self.assertEqual(os.listdir(temporary), [])
                    self.assertWrapperClosesCleanly(wrapper, dovra)
                finally:
                    self.end_wrapped(wrapper)

    def test_a_hung_page_gets_the_question_and_return_reloads_it_in_a_new_process(self):
        dovra, window, load = self.launch_page_and_wait()
        stuck = set(dovra.web_processes())
        self.hang(window, load)
        dialog = self.question(dovra)
        after = self.server.report_count()
        self.session.x("xdotool", "windowactivate", "--sync", str(dialog))
        self.session.x("xdotool", "key", "Return")
        reloaded = self.server.wait_for_report("load", after=after)
        self.assertNotEqual(reloaded["doc"], load["doc"])
        self.assertEqual(reloaded["url"], load["url"])
        # The bridge answers in the new process; the stuck one is gone.
        self.assertEqual(reloaded["version"], "1.6.3")
        wait_until(lambda: not stuck & set(dovra.web_processes()), what="the stuck process's end")
        wait_until(lambda: not self.question_shown(dovra), what="the question to go")
        self.assertClosesCleanly(dovra, window)

    def test_escape_waits_and_a_page_that_comes_back_takes_its_question_away(self):
        dovra, window, load = self.launch_page_and_wait()
        self.hang(window, load, ms=25000)
        dialog = self.question(dovra)
        self.session.x("xdotool", "windowactivate", "--sync", str(dialog))
        self.session.x("xdotool", "key", "Escape")
        wait_until(lambda: not self.question_shown(dovra), what="Wait to close the question")
        # Asked again after another stretch, then gone by itself when the page answers.
        self.question(dovra)
        self.server.wait_for_report("recovered", timeout=60)
        wait_until(lambda: not self.question_shown(dovra), what="the question to go by itself")
        # Nothing was reloaded: the one document of the launch is all there was.
        self.assertEqual([r["doc"] for r in self.server.reports if r.get("kind") == "load"],
                         [load["doc"]])
        self.assertClosesCleanly(dovra, window)

    def test_closing_the_window_while_the_page_hangs_ends_with_status_0(self):
        dovra, window, load = self.launch_page_and_wait()
        self.hang(window, load)
        self.question(dovra)
        self.assertClosesCleanly(dovra, window)

    def test_two_crashes_in_a_row_leave_the_built_in_page_until_try_again(self):
        dovra, window, load = self.launch_page_and_wait()
        after = self.server.report_count()
        for pid in dovra.web_processes():
            os.kill(pid, signal.SIGKILL)
        reloaded = self.server.wait_for_report("load", after=after)
        self.assertNotEqual(reloaded["doc"], load["doc"])

        for pid in dovra.web_processes():
            os.kill(pid, signal.SIGKILL)

        # Where its button is, before copying the text selects (and recolours) everything.
        button = wait_until(lambda: self.session.find_colour(window, TRY_AGAIN_BLUE)["box"],
                            what="the built-in page's Try again button")
        text = self.session.copied_text(window)
        self.assertIn("The page stopped unexpectedly.", text)
        self.assertIn("Try again", text)
        self.assertNotIn("by itself", text)
        # Two loads of the page so far: the launch's and the one reload; no more.
        self.assertEqual(self.server.paths().count("/"), 2)

        after = self.server.report_count()
        left, top, width, height = button
        self.session.x("xdotool", "mousemove", "--window", str(window),
                       str(left + width // 2), str(top + height // 2), "click", "1")
        again = self.server.wait_for_report("load", after=after)
        self.assertEqual(again["version"], "1.6.3")
        self.assertEqual(again["url"], load["url"])
        self.assertEqual(self.server.paths().count("/"), 3)
        self.assertClosesCleanly(dovra, window)
