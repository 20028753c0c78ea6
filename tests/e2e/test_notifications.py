"""Notifications and attention requests in real WebKitGTK: the page bridge script, the
replaced window.Notification, delivery to a (fake) freedesktop notification server on the
private session bus, and the window's urgency hint."""
import json
import os
import sys
import time

from harness import DEFAULT_TIMEOUT, DovraTestCase, Steps, driver_page, wait_until

FAKE_SERVER = os.path.join(os.path.dirname(os.path.abspath(__file__)), "fake_notifyd.py")


class NotificationTestCase(DovraTestCase):
    def start_notification_server(self, *extra):
        self.record = os.path.join(self.session.tmp, "notifyd.jsonl")
        self.session.spawn(["/usr/bin/python3", FAKE_SERVER, self.record, *extra])
        wait_until(lambda: os.path.exists(self.record + ".ready"), what="the fake notification server")

    def server_calls(self, method="Notify"):
        if not os.path.exists(self.record):
            return []
        with open(self.record) as f:
            calls = [json.loads(line) for line in f if line.strip()]
        return [c for c in calls if c["method"] == method]

    def wait_for_notifications(self, count):
        wait_until(lambda: len(self.server_calls()) >= count, what=f"{count} Notify calls")
        return self.server_calls()


class PageBridgeTest(NotificationTestCase):
    def test_dovra_notify_sends_the_title_and_body_rules_and_never_throws(self):
        self.start_notification_server()
        self.launch_steps(body='<iframe id="frame" src="/services/landed.html"></iframe>')
        result = self.steps.value("""
            const returned = [__dovraNotify(), __dovraNotify("", "x"), __dovraNotify(null, 0),
                              __dovraNotify(42, true),
                              __dovraNotify({toString() { throw new Error("no text"); }}, "b")];
            const frame = document.getElementById("frame");
            await new Promise(r => frame.contentDocument.readyState === "complete" ? r() : frame.onload = r);
            const d = Object.getOwnPropertyDescriptor(window, "__dovraNotify");
            return {returned: returned.map(r => r === undefined), desktop: window.__DOVRA_DESKTOP__,
                    writable: d.writable, enumerable: d.enumerable, configurable: d.configurable,
                    frameDesktop: typeof frame.contentWindow.__DOVRA_DESKTOP__,
                    frameNotify: typeof frame.contentWindow.__dovraNotify};
        """)
        self.assertEqual(result["returned"], [True] * 5)
        self.assertIs(result["desktop"], True)
        self.assertEqual((result["writable"], result["enumerable"], result["configurable"]), (True, True, True))
        self.assertEqual((result["frameDesktop"], result["frameNotify"]), ("undefined", "undefined"))

        # A marker sent after the calls: once it is in, everything before it has been sent.
        self.steps.value("""await __SHELL_INTERNALS__.invoke("plugin:notification|notify",
                                                             {options: {title: "marker"}});""")
        calls = self.wait_for_notifications(5)
        shown = sorted((c["summary"], c["body"]) for c in calls if c["summary"] != "marker")
        self.assertEqual(shown, sorted([("dovra", ""), ("", "x"), ("dovra", ""), ("42", "true")]))
        for call in calls:
            self.assertEqual(call["app_name"], "dovra")
            self.assertEqual(call["actions"], [])
            self.assertEqual(call["hints"], {"desktop-entry": "io.dovraapp.desktop"})
        self.assertEqual(len(self.server_calls()), 5)

    def test_each_call_sends_notify_then_the_attention_request_even_when_refused(self):
        # A page of another origin is refused both commands: the refusals come back in the
        # order the calls were made, and nothing is shown.
        self.start_notification_server()
        self.server.add_page("/services/other-origin.html", driver_page())
        self.server.add_page("/", '<!doctype html><script>location.href = '
                                  '"http://localhost:18471/services/other-origin.html";</script>')
        self.launch()
        self.steps = Steps(self.server)
        # The notification script's own permission check at document start is refused too;
        # whether its refusal comes before or after the driver listens is a matter of timing.
        refusals = self.steps.value("""
            const ours = () => unhandledRejections.filter((r) => !r.includes("is_permission_granted"));
            __dovraNotify("t", "b");
            for (let i = 0; i < 100 && ours().length < 2; i++)
              await new Promise(r => setTimeout(r, 50));
            return ours();
        """)
        self.assertEqual(refusals, ["Command plugin:notification|notify not allowed by ACL",
                                    "Command plugin:window|request_user_attention not allowed by ACL"])
        self.assertEqual(self.server_calls(), [])


class WindowNotificationTest(NotificationTestCase):
    def test_permission_reads_default_then_granted_and_refuses_writes(self):
        self.start_notification_server()
        # The first value is read by the document's first script, before the check answers.
        self.launch_steps(first="<script>window.firstPermission = Notification.permission;</script>")
        result = self.steps.value("""
            for (let i = 0; i < 200 && Notification.permission !== "granted"; i++)
              await new Promise(r => setTimeout(r, 25));
            const granted = Notification.permission;
            let writeError = null;
            try { Notification.permission = "denied"; } catch (e) { writeError = [e.constructor.name, e.message]; }
            const d = Object.getOwnPropertyDescriptor(Notification, "permission");
            return {first: window.firstPermission, granted, writeError, after: Notification.permission,
                    requested: await Notification.requestPermission(),
                    enumerable: d.enumerable, configurable: d.configurable};
        """)
        self.assertEqual(result["first"], "default")
        self.assertEqual(result["granted"], "granted")
        self.assertEqual(result["writeError"], ["Error", "Readonly property"])
        self.assertEqual(result["after"], "granted")
        self.assertEqual(result["requested"], "granted")
        self.assertEqual((result["enumerable"], result["configurable"]), (True, False))

    def test_construction_sets_the_title_freezes_the_options_and_sends_them(self):
        self.start_notification_server()
        self.launch_steps()
        result = self.steps.value("""
            const options = {body: "x"};
            const made = new Notification("Hi", options);
            const frozen = Object.isFrozen(options);
            let second = null;
            try { new Notification("Again", options); } catch (e) { second = e.constructor.name; }
            new Notification();
            return {title: options.title, frozen, second, madeIsObject: typeof made === "object"};
        """)
        self.assertEqual(result, {"title": "Hi", "frozen": True, "second": "TypeError", "madeIsObject": True})
        self.steps.value("""await __SHELL_INTERNALS__.invoke("plugin:notification|notify",
                                                             {options: {title: "marker"}});""")
        calls = self.wait_for_notifications(3)
        self.assertEqual(sorted((c["summary"], c["body"]) for c in calls),
                         sorted([("Hi", "x"), ("dovra", ""), ("marker", "")]))
        self.assertEqual(len(self.server_calls()), 3)

    def test_notify_is_answered_without_a_notification_service(self):
        # No server on the bus: the page still gets null at once, and nothing is reported.
        dovra = self.launch_steps()
        answer = self.steps.value("""return await __SHELL_INTERNALS__.invoke(
            "plugin:notification|notify", {options: {title: "nobody listens"}});""")
        self.assertIsNone(answer)
        # A second round trip gives the first delivery time to fail on the bus.
        self.steps.value("""return await __SHELL_INTERNALS__.invoke(
            "plugin:notification|notify", {options: {title: "again"}});""")
        self.assertNotIn("otification", dovra.stderr())

    def test_a_burst_of_notifications_does_not_hold_up_other_commands(self):
        # A server that never answers: every delivery waits its full time for a confirmation.
        self.start_notification_server("--withhold-replies")
        self.launch_steps()
        result = self.steps.value("""
            const invoke = __SHELL_INTERNALS__.invoke;
            const t0 = performance.now();
            await invoke("plugin:notification|request_permission");
            const before = performance.now() - t0;
            const burst = [];
            for (let i = 0; i < 1000; i++) burst.push(invoke("plugin:notification|notify", {options: {title: "n" + i}}));
            const t1 = performance.now();
            const answer = await invoke("plugin:notification|request_permission");
            const during = performance.now() - t1;
            const answers = await Promise.all(burst);
            return {answer, before, during, allNull: answers.every(a => a === null), burstMs: performance.now() - t1};
        """, timeout=120)
        print(f"\nrequest_permission latency: {result['before']:.1f} ms alone, "
              f"{result['during']:.1f} ms right after 1000 notify calls "
              f"(burst answered in {result['burstMs']:.0f} ms)", file=sys.stderr)
        self.assertEqual(result["answer"], "granted")
        self.assertTrue(result["allNull"])
        # Had each delivery held a worker for its 2-second wait, this answer would queue
        # behind hundreds of them.
        self.assertLess(result["during"], 2000)


def urgency(session, window):
    hints = session.x("xprop", "-id", str(window), "WM_HINTS", "_NET_WM_STATE")
    return "urgency hint" in hints.lower() or "_NET_WM_STATE_DEMANDS_ATTENTION" in hints


class AttentionTest(NotificationTestCase):
    def steal_focus(self, dovra_window):
        # xmessage sets no _NET_WM_PID, so it is found by its title.
        self.session.spawn(["xmessage", "-title", "focus-thief", "focus thief"])
        wait_until(lambda: self.session.x("xdotool", "search", "--onlyvisible", "--name", "^focus-thief$",
                                          check=False).strip(), what="the other window")
        other = int(self.session.x("xdotool", "search", "--onlyvisible", "--name", "^focus-thief$").split()[0])
        self.session.x("xdotool", "windowactivate", "--sync", str(other))
        wait_until(lambda: self.session.x("xdotool", "getactivewindow").strip() == str(other),
                   what="the other window to take the focus")
        self.assertNotEqual(self.session.x("xdotool", "getactivewindow").strip(), str(dovra_window))

    def attention(self, value_js):
        return self.steps.run(f"""return await __SHELL_INTERNALS__.invoke(
            "plugin:window|request_user_attention", {{label: "main", value: {value_js}}});""")

    def test_critical_request_sets_the_urgency_hint_until_the_window_is_focused(self):
        self.start_notification_server()
        dovra = self.launch_steps()
        self.steps.value("return 1")
        window = dovra.window()
        self.session.x("xdotool", "windowactivate", "--sync", str(window))
        wait_until(lambda: self.session.x("xdotool", "getactivewindow").strip() == str(window),
                   what="dovra to have the focus")

        # While the window is focused, nothing happens.
        self.assertIsNone(self.attention('{type: "Critical"}').get("value"))
        self.steps.value('return await __SHELL_INTERNALS__.invoke("plugin:notification|is_permission_granted")')
        self.assertFalse(urgency(self.session, window))

        self.steal_focus(window)
        self.steps.value('__dovraNotify("look", "here")')
        wait_until(lambda: urgency(self.session, window), what="the urgency hint")
        # No kind: answered, and the request under way stays.
        self.assertIsNone(self.attention("null").get("value"))
        self.steps.value('return await __SHELL_INTERNALS__.invoke("plugin:notification|is_permission_granted")')
        self.assertTrue(urgency(self.session, window))

        self.session.x("xdotool", "windowactivate", "--sync", str(window))
        wait_until(lambda: not urgency(self.session, window), what="the urgency hint to clear on focus")

    def test_informational_request_clears_itself(self):
        dovra = self.launch_steps()
        self.steps.value("return 1")
        window = dovra.window()
        self.steal_focus(window)
        self.assertIsNone(self.attention('{type: "Informational"}').get("value"))
        wait_until(lambda: urgency(self.session, window), what="the urgency hint")
        wait_until(lambda: not urgency(self.session, window), timeout=10,
                   what="the informational urgency hint to clear by itself")

    def test_an_informational_request_leaves_a_critical_one_in_force(self):
        dovra = self.launch_steps()
        self.steps.value("return 1")
        window = dovra.window()
        self.steal_focus(window)
        self.assertIsNone(self.attention('{type: "Critical"}').get("value"))
        wait_until(lambda: urgency(self.session, window), what="the urgency hint")
        self.assertIsNone(self.attention('{type: "Informational"}').get("value"))
        # Well past the informational request's second: the critical one still holds.
        time.sleep(2.5)
        self.assertTrue(urgency(self.session, window))
        self.session.x("xdotool", "windowactivate", "--sync", str(window))
        wait_until(lambda: not urgency(self.session, window), what="the urgency hint to clear on focus")

    def test_bad_arguments_and_unknown_windows_are_rejected(self):
        self.launch_steps()
        cases = {
            '"Critical"': "invalid args `value` for command `request_user_attention`: ",
            '{type: "critical"}': "invalid args `value` for command `request_user_attention`: ",
        }
        for value, prefix in cases.items():
            with self.subTest(value=value):
                report = self.attention(value)
                self.assertTrue(report.get("error", "").startswith(prefix), report)
        report = self.steps.run("""return await __SHELL_INTERNALS__.invoke(
            "plugin:window|request_user_attention", {label: "settings", value: {type: "Critical"}});""")
        self.assertEqual(report.get("error"), "window not found")
        # Without a label, the calling window is meant.
        report = self.steps.run("""return await __SHELL_INTERNALS__.invoke(
            "plugin:window|request_user_attention", {value: {type: "Informational"}});""")
        self.assertIsNone(report.get("value"))
        self.assertNotIn("error", report)
