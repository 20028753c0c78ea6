"""Page events in real WebKit: listening, raising to all and to targets, the event-name
rule, forgetting callbacks, unlisten, the page-side objects and a reload."""
import unittest

from harness import DovraTestCase, read_fixture

NAME_RULE = ("Event name must include only alphanumeric characters, `-`, `/`, `:` and `_`.")


class PageEventsTest(DovraTestCase):
    def test_pages_listen_raise_and_forget_events(self):
        dovra = self.launch_page(read_fixture("events", "events.html"))
        failed = self.server.wait_for_report(
            match=lambda r: r.get("kind") in ("events", "events-failed"))
        self.assertEqual(failed.get("kind"), "events", failed)
        results = failed["results"]

        # The deep-link return's native listener took id 0 at the ready event.
        first, second = results["ids"]
        self.assertEqual(first, 1)
        self.assertEqual(second, 2)

        # Both listeners hear each raise, each with its own id; no payload is null.
        chat = sorted(results["chat"], key=lambda e: (e["payload"] is None, e["id"]))
        self.assertEqual(chat, [
            {"event": "chat", "payload": {"text": "hi"}, "id": first},
            {"event": "chat", "payload": {"text": "hi"}, "id": second},
            {"event": "chat", "payload": None, "id": first},
            {"event": "chat", "payload": None, "id": second},
        ])

        self.assertEqual(results["heard"], {
            "Any": ["to-window", "to-app"],
            "App": ["to-app"],
            "AnyLabelMain": ["to-window"],
            "AnyLabelOther": [],
            "WindowMain": ["to-window"],
            "WebviewMain": [],
            "WebviewWindowMain": [],
        })

        names = results["names"]
        for key, command in (("space", "listen"), ("dot", "listen"), ("emitDot", "emit")):
            self.assertEqual(names[key],
                             {"ok": False,
                              "error": f"invalid args `event` for command `{command}`: {NAME_RULE}"},
                             key)
        self.assertTrue(names["empty"]["ok"], names["empty"])
        self.assertTrue(names["deepLink"]["ok"], names["deepLink"])

        after_unregister = results["afterUnregister"]
        self.assertEqual(after_unregister["delivered"], 0)
        self.assertEqual(len(after_unregister["warnings"]), 1, after_unregister)
        self.assertIn("Couldn't find callback id", after_unregister["warnings"][0])
        self.assertEqual(results["unlisten"], {"ok": True, "value": None})
        self.assertEqual(results["afterUnlisten"], {"delivered": 0, "warnings": []})

        objects = results["objects"]
        fixed = {"writable": False, "enumerable": False, "configurable": False}
        self.assertEqual(objects["tableDescriptor"], fixed)
        self.assertEqual(objects["entryDescriptor"], fixed)
        self.assertTrue(objects["tablePrototypeIsNull"])
        self.assertTrue(objects["entryPrototypeIsNull"])
        self.assertEqual(objects["listenerDescriptor"],
                         {"writable": False, "enumerable": False, "configurable": True})
        self.assertEqual(objects["listener"]["target"], {"kind": "Any"})
        self.assertIsInstance(objects["listener"]["handlerId"], int)
        self.assertEqual(objects["internals"], "function")
        self.assertEqual(objects["internalsDescriptor"], fixed)
        self.assertEqual(objects["deliveryFunction"], "function")

        self.assertEqual(results["getCurrent"],
                         {"ok": False,
                          "error": "Command plugin:deep-link|get_current not allowed by ACL"})

        # After a reload the table starts empty, and the old document's ids are skipped
        # silently.
        after = self.server.wait_for_report("events-after-reload")["results"]
        self.assertFalse(after["hadTable"])
        self.assertEqual(after["warnings"], [])

        self.assertClosesCleanly(dovra)


if __name__ == "__main__":
    unittest.main()
