"""The script bridge in real WebKit: round trips, refusals, the key, the queue, the
fallback route and channel fetches."""
import json
import unittest

from harness import DovraTestCase, read_fixture, read_source


# A page that makes a call and raises an event it listens to, reports both, and goes on to
# the next page. Pages served cross-origin isolated get a web process of their own, so each
# step between the two kinds swaps the window's web process.
SWAP_PAGE = """<!doctype html><meta charset="utf-8"><script src="/report.js"></script><script>
  document.addEventListener("DOMContentLoaded", async () => {
    const bridge = window.__SHELL_INTERNALS__;
    const heard = new Promise((resolve) => bridge.invoke("plugin:event|listen", {
      event: "swap-step", target: {kind: "Any"},
      handler: bridge.transformCallback((event) => resolve(event.payload)),
    }).then(() => bridge.invoke("plugin:event|emit", {event: "swap-step", payload: "%(step)s"})));
    const version = await bridge.invoke("plugin:app|version");
    report({kind: "swap", step: "%(step)s", version, heard: await heard,
            isolated: window.crossOriginIsolated});
    if ("%(next)s") location.href = "%(next)s";
  });
</script>"""
ISOLATED = [("Cross-Origin-Opener-Policy", "same-origin"),
            ("Cross-Origin-Embedder-Policy", "require-corp")]


class ProcessSwapTest(DovraTestCase):
    def test_calls_and_events_work_in_every_web_process_the_window_swaps_to(self):
        steps = [("/", False, "/isolated"), ("/isolated", True, "/plain"),
                 ("/plain", False, "/isolated-again"), ("/isolated-again", True, "")]
        for path, isolated, following in steps:
            self.server.add_page(path, SWAP_PAGE % {"step": path, "next": following},
                                 headers=ISOLATED if isolated else ())
        self.launch()
        for path, isolated, _ in steps:
            report = self.server.wait_for_report("swap", match=lambda r, p=path: r["step"] == p)
            self.assertEqual((report["step"], report["version"], report["heard"],
                              report["isolated"]), (path, "1.6.3", path, isolated))


class RoundTripTest(DovraTestCase):
    def test_calls_resolve_and_reject_with_the_exact_texts(self):
        dovra = self.launch()
        self.server.add_page("/", read_fixture("bridge", "round-trip.html"))
        report = self.server.wait_for_report("round-trip")
        results = report["results"]
        # Calls made at once settle exactly as the same calls made one by one.
        self.assertEqual(report["together"], results)

        def ok(label):
            self.assertTrue(results[label]["ok"], f"{label}: {results[label]}")
            return results[label]["value"]

        def error(label):
            self.assertFalse(results[label]["ok"], f"{label}: {results[label]}")
            return results[label]["error"]

        self.assertEqual(ok("version"), "1.6.3")
        self.assertEqual(ok("name"), "dovra")
        self.assertEqual(ok("identifier"), "io.dovraapp.desktop")
        self.assertIsInstance(ok("noArgs"), str)
        self.assertEqual(ok("title"), "dovra")
        self.assertEqual(ok("titleByLabel"), "dovra")
        self.assertEqual(error("titleOfMissingWindow"), "window not found")
        size = ok("innerSize")
        self.assertGreater(size["width"], 0)
        self.assertGreater(size["height"], 0)
        self.assertIs(ok("isVisible"), True)
        self.assertGreater(ok("scaleFactor"), 0)
        self.assertEqual(ok("join"), "a/c/d")
        self.assertEqual(ok("normalizeFromMap"), "/x/z")
        self.assertEqual(ok("toIpcKey"), "/v")
        # Bytes inside the arguments travel as arrays of numbers.
        expected_element = "invalid args `paths` for command `join`: invalid type: integer `{}`, expected a string"
        self.assertEqual(error("bytesInsideArgs"), expected_element.format(7))
        self.assertEqual(error("bufferInsideArgs"), expected_element.format(8))
        self.assertEqual(error("missingKey"),
                         "invalid args `paths` for command `join`: command join missing required key paths")
        self.assertEqual(error("wrongType"),
                         "invalid args `path` for command `normalize`: invalid type: integer `5`, expected a string")
        bytes_text = ("invalid args `path` for command `normalize`: command normalize expected a value "
                      "for key path but the IPC call used a bytes payload")
        self.assertEqual(error("rawBody"), bytes_text)
        self.assertEqual(error("rawArrayBody"), bytes_text)
        # The permission check comes before the service is looked up.
        self.assertEqual(error("aclBeforeLookup"), "Command plugin:shell|open not allowed by ACL")
        self.assertEqual(error("openerRefused"), "Command plugin:opener|open_url not allowed by ACL")
        self.assertEqual(error("caseRefused"), "Command plugin:App|version not allowed by ACL")
        self.assertEqual(error("noPrefixLocal"), "Command greet not found")
        self.assertEqual(error("trayGranted"), "plugin tray not found")
        self.assertEqual(error("notImplemented"), "Command register_listener not found")
        self.assertEqual(error("fetchWithoutHeader"), "missing channel id header")
        self.assertEqual(error("fetchMissingItem"), "data not found")

        self.assertClosesCleanly(dovra)


class BridgeObjectsTest(DovraTestCase):
    def test_the_page_sees_the_bridge_objects_as_defined(self):
        dovra = self.launch_page(read_fixture("bridge", "objects.html"))
        report = self.server.wait_for_report("objects")
        hidden = {"writable": False, "enumerable": False, "configurable": False}
        for name, descriptor in report["descriptors"].items():
            self.assertIsNotNone(descriptor, name)
            self.assertEqual({k: descriptor[k] for k in hidden}, hidden, name)
        self.assertIs(report["isNativeShell"], True)
        self.assertTrue(report["ipcFrozen"])
        self.assertEqual(report["ipcMembers"], ["postMessage"])
        self.assertTrue(report["ipcFunctionFrozen"])
        self.assertEqual(report["pattern"], {"pattern": "brownfield"})
        self.assertTrue(report["patternDeeplyFrozen"])
        self.assertEqual(report["metadata"],
                         {"currentWindow": {"label": "main"}, "currentWebview": {"label": "main"}})
        self.assertEqual(report["path"], {"sep": "/", "delimiter": ":"})
        self.assertTrue(report["callbacksIsMap"])
        self.assertTrue(report["callbackIdIsUint32"])
        self.assertEqual((report["onceRuns"], report["onceLeft"]), (1, False))
        self.assertEqual((report["keptRuns"], report["keptLeft"]), (2, False))
        self.assertEqual(report["convertFileSrc"], "asset://localhost/%2Fhome%2Fme%2Fa%20b%23c.png")
        self.assertEqual(report["convertFileSrcScheme"], "media://localhost/%2Fp")
        self.assertEqual(len(report["warnings"]), 1)
        self.assertIn("12345", report["warnings"][0])
        self.assertIn("reloaded", report["warnings"][0])
        self.assertEqual(report["globalsHoldNoKey"], [])
        self.assertEqual(report["nativeBridge"], "undefined false")
        self.assertClosesCleanly(dovra)


class LifetimeTest(DovraTestCase):
    def test_the_bridge_outlives_garbage_collection_and_comes_back_with_its_page(self):
        self.server.add_page("/", read_fixture("bridge", "lifetime.html"))
        self.server.add_page("/bridge/step-back.html", read_fixture("bridge", "step-back.html"))
        dovra = self.launch()
        first = self.server.wait_for_report("lifetime")
        version = {"ok": True, "value": "1.6.3"}
        self.assertEqual((first["before"], first["after"]), (version, version))
        self.assertEqual(first["event"], "after the garbage")
        restored = self.server.wait_for_report("restored")
        self.assertEqual(restored["result"], version)
        self.assertTrue(restored["persisted"], "the page did not come from the back-forward cache")
        self.assertClosesCleanly(dovra)


class KeyTest(DovraTestCase):
    def test_calls_without_the_key_get_no_answer_on_any_route(self):
        dovra = self.launch_page(read_fixture("bridge", "no-key.html"))
        report = self.server.wait_for_report("no-key")
        for index, result in enumerate(report["results"][:-1]):
            self.assertEqual(result["state"], "pending", f"call {index}: {result}")
        # The custom scheme carries no commands: the page's fetch fails outright.
        self.assertEqual(report["results"][-1]["state"], "rejected")
        # The page cannot post to the command handlers itself, and frames get no bridge.
        self.assertEqual(report["handlers"], {"ipc_reply": "undefined", "ipc": "undefined"})
        self.assertEqual(report["frame"], {"internals": "undefined", "isNativeShell": "undefined",
                                           "ipc": "undefined", "nativeBridge": "undefined"})
        self.assertClosesCleanly(dovra)
        # Both were dropped; the first says so, the second is only counted.
        refusals = [line for line in dovra.stderr().splitlines() if "without the invoke key" in line]
        self.assertEqual(len(refusals), 1, dovra.stderr())
        self.assertIn("(more are counted, not logged)", refusals[0])
        self.assertNotIn("0000000000fakekey000", dovra.stderr())


class QueueTest(DovraTestCase):
    def test_calls_before_ipc_exists_wait_and_go_out_in_order(self):
        bundle = read_source("scripts", "core-bundle.js")
        start, end = bundle.index("/*ipc:begin*/"), bundle.index("/*ipc:end*/")
        bundle = bundle[:start] + bundle[end:]
        bundle = bundle.replace("__SHELL_PATTERN_NAME__", '"brownfield"')
        self.server.add_page("/bridge-test/core-without-ipc.js", bundle,
                             content_type="text/javascript")
        dovra = self.launch_page(REDIRECT.format(target="/bridge/queue.html"))
        report = self.server.wait_for_report("queue")
        self.assertEqual(report["sentBeforeIpc"], 0)
        self.assertEqual([m["cmd"] for m in report["sent"]], ["first", "second", "third", "fourth"])
        # invoke without args sends an empty object.
        self.assertEqual([m["payload"] for m in report["sent"]], [{}, {"n": 2}, {}, {}])
        # The queue is polled every 50 ms; allow for a loaded machine.
        for message in report["sent"][:3]:
            self.assertLess(message["delayMs"], 250, message)
        self.assertClosesCleanly(dovra)


class TransportTest(DovraTestCase):
    def test_wire_texts_answers_and_the_fallback_route_of_the_bridge_scripts(self):
        # The bridge's own scripts, run against stand-ins: `bridge` for the private world's
        # window, `shell` for the page's, and one shared stand-in document.
        def wrapped(name, params, args, placeholder=None, value=None):
            text = read_source("scripts", name)
            if placeholder:
                text = text.replace(placeholder, value)
            return f"(function ({params}) {{\n{text}\n}})({args});"

        scripts = [
            wrapped("bridge-world.js", "window, document, location, crypto, console",
                    "bridge, sharedDocument, standInLocation, window.crypto, standInConsole",
                    "__SHELL_INVOKE_KEY__", '"HelloWorldHelloWorld"'),
            wrapped("ipc-fallback.js", "window, document", "shell, sharedDocument"),
            wrapped("transport.js", "window, document", "shell, sharedDocument"),
            wrapped("core-bundle.js", "window", "shell", "__SHELL_PATTERN_NAME__", '"brownfield"'),
        ]
        self.server.add_page("/bridge-test/shell-scripts.js", "\n".join(scripts),
                             content_type="text/javascript")
        dovra = self.launch_page(REDIRECT.format(target="/bridge/transport.html?fails=throw"))
        for fails in ("throw", "reject"):
            with self.subTest(fails=fails):
                report = self.server.wait_for_report(
                    "transport", match=lambda r, fails=fails: r["fails"] == fails)
                self.check_transport(report["results"])
        self.assertClosesCleanly(dovra)

    def check_transport(self, results):
        def sent(label):
            return results[label]["sent"]

        first = sent("bytesBody")
        self.assertEqual((first["key"], first["route"]), ("HelloWorldHelloWorld", "p"))
        self.assertRegex(first["token"], r"^[0-9a-z]{28}$")
        self.assertEqual(first["url"], "https://dovraapp.io/inbox?x=1#y")
        self.assertEqual((first["kind"], first["body"]), ("b", "AQL/"))
        self.assertEqual((sent("viewBody")["kind"], sent("viewBody")["body"]), ("b", "CAc="))
        self.assertEqual((sent("arrayBody")["kind"], sent("arrayBody")["body"]), ("b", "AID/"))
        self.assertEqual(sent("converted")["kind"], "j")
        self.assertEqual(json.loads(sent("converted")["body"]),
                         {"map": {"k": 1}, "bytes": [1], "buffer": [2], "custom": "v",
                          "nested": [{"n": [3]}]})
        self.assertEqual(json.loads(sent("headers")["headers"]),
                         [["A", "1"], ["Shell-Channel-Id", "7"]])
        self.assertEqual(json.loads(sent("headersObject")["headers"]), [["x", "y"]])
        self.assertEqual(first["headers"], "")
        self.assertEqual(results["bytesAnswer"], {"ok": True, "value": {"bytes": [0, 1, 255]},
                                                  "sent": sent("bytesAnswer")})
        self.assertEqual(results["errorAnswer"]["error"], "boom")
        self.assertEqual((results["nullError"]["ok"], results["nullError"]["error"]), (False, None))
        self.assertEqual(results["unicode"]["value"], "é ✓")
        self.assertEqual(sent("unicode")["cmd"], "plugin:x|é\n")
        # Every call of the document carries the same token; callback ids are fresh.
        labels = ["bytesBody", "viewBody", "arrayBody", "converted", "headers", "unicode"]
        self.assertEqual({sent(label)["token"] for label in labels}, {first["token"]})
        ids = [sent(label)[part] for label in labels for part in ("callback", "error")]
        self.assertEqual(len(set(ids)), len(ids))
        self.assertTrue(results["noAnswerPending"])
        fetch = results["channelFetch"]
        self.assertEqual(fetch["sent"]["cmd"], "plugin:__SHELL_CHANNEL__|fetch")
        self.assertEqual(json.loads(fetch["sent"]["headers"]), [["Shell-Channel-Id", "5"]])
        self.assertEqual(fetch["sent"]["body"], "null")
        self.assertEqual(fetch["received"], [{"message": {"big": True}, "index": 3}])
        self.assertEqual(results["rawPost"], ["raw text"])
        # [protocol of the shown document, whether it took the sign-in return, replacements]
        self.assertEqual(results["replaceLocation"],
                         [["https:", True, 1], ["http:", True, 1], ["blob:", False, 0],
                          ["about:", False, 0], ["https:", False, 0], ["data:", False, 0]])

        fallback = results["fallback"]
        self.assertEqual([m["route"] for m in fallback["sent"]], ["f", "f"])
        self.assertEqual([m["cmd"] for m in fallback["sent"]], ["plugin:app|version", "plugin:app|name"])
        self.assertEqual([m["key"] for m in fallback["sent"]], ["HelloWorldHelloWorld"] * 2)
        self.assertEqual((fallback["sent"][1]["kind"], fallback["sent"][1]["body"]), ("b", "Bw=="))
        self.assertTrue(fallback["staleIgnored"])
        self.assertEqual(fallback["first"], {"ok": True, "value": "1.6.3"})
        self.assertEqual(fallback["second"], {"ok": False, "error": "refused"})
        self.assertEqual(len(fallback["warnings"]), 1, fallback["warnings"])
        self.assertIn("primary route blocked", fallback["warnings"][0])


REDIRECT = """<!doctype html><script>location.replace("{target}");</script>"""


if __name__ == "__main__":
    unittest.main()
