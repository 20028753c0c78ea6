"""The opener's link script in real WebKitGTK: clicks that would open a new window are
handed to "plugin:opener|open_url", which no page is granted, so they end in nothing; every
other click is left to the web view."""
from harness import DovraTestCase

LINKS = """
<a id="blank" href="https://example.test/x" target="_blank"><img id="image" alt="img" width="10" height="10"></a>
<a id="plain" href="https://example.test/y">plain</a>
<a id="fragment" href="#here">fragment</a>
<a id="mail" href="mailto:someone@example.test" target="_blank">mail</a>
<a id="file" href="file:///etc/hostname" target="_blank">file</a>
<a id="custom" href="dovra://open?x" target="_blank">custom</a>
<div id="host"></div>
<a id="landing" href="/services/landed.html">landing</a>
<script>
  // A link inside an open shadow tree.
  const root = document.getElementById("host").attachShadow({mode: "open"});
  root.innerHTML = '<a id="shadow" href="https://example.test/s" target="_blank"><span>in shadow</span></a>';
</script>
"""

# Dispatches a click and reports whether the default was prevented (seen by a listener that
# runs after the link script) and whether an open_url call was made (its refusal arrives as
# an unhandled rejection).
CLICK = """
const target = %(target)s;
let seen = null;
const after = e => { seen = e.defaultPrevented; };
window.addEventListener("click", after);
const before = unhandledRejections.length;
const event = new MouseEvent("click", Object.assign({bubbles: true, cancelable: true, composed: true,
                                                    button: 0}, %(init)s));
%(prepare)s
target.dispatchEvent(event);
window.removeEventListener("click", after);
// A round trip later the refusal of an intercepted click has arrived.
await __SHELL_INTERNALS__.invoke("plugin:notification|is_permission_granted");
await new Promise(r => setTimeout(r, 50));
return {prevented: seen, refusals: unhandledRejections.slice(before), at: location.href};
"""

REFUSED = "Command plugin:opener|open_url not allowed by ACL"


class LinkClickTest(DovraTestCase):
    def setUp(self):
        super().setUp()
        self.session.add_recording_stub("xdg-open")
        self.dovra = self.launch_steps(body=LINKS)
        self.steps.value("return 1")

    def click(self, target, init="{}", prepare=""):
        return self.steps.value(CLICK % {"target": target, "init": init, "prepare": prepare})

    def test_new_window_clicks_are_intercepted_and_end_in_nothing(self):
        cases = {
            "_blank link": ('document.getElementById("blank")', "{}"),
            "image inside a _blank link": ('document.getElementById("image")', "{}"),
            "_blank mailto link": ('document.getElementById("mail")', "{}"),
            "control click": ('document.getElementById("plain")', "{ctrlKey: true}"),
            "shift click": ('document.getElementById("plain")', "{shiftKey: true}"),
            "link in an open shadow tree": (
                'document.getElementById("host").shadowRoot.querySelector("span")', "{}"),
        }
        for name, (target, init) in cases.items():
            with self.subTest(name):
                result = self.click(target, init)
                self.assertTrue(result["prevented"], result)
                self.assertEqual(result["refusals"], [REFUSED])
                self.assertEqual(result["at"], self.server.url)
        self.assertEqual(self.session.stub_calls("xdg-open"), [])
        windows = self.session.x("xdotool", "search", "--onlyvisible", "--pid", str(self.dovra.pid)).split()
        self.assertEqual(len(windows), 1)

    def test_other_clicks_are_left_to_the_web_view(self):
        cases = {
            # Command and Option on macOS; Super and Alt here.
            "meta click": ('document.getElementById("fragment")', "{metaKey: true}", ""),
            "alt click": ('document.getElementById("fragment")', "{altKey: true}", ""),
            "middle button": ('document.getElementById("blank")', "{button: 1}", ""),
            "already cancelled": ('document.getElementById("blank")', "{}",
                                  'target.addEventListener("click", e => e.preventDefault(), {once: true});'),
            "_blank file link": ('document.getElementById("file")', "{}", ""),
            "_blank custom scheme link": ('document.getElementById("custom")', "{}", ""),
            "plain fragment link": ('document.getElementById("fragment")', "{}", ""),
        }
        for name, (target, init, prepare) in cases.items():
            with self.subTest(name):
                result = self.click(target, init, prepare)
                self.assertEqual(result["prevented"], name == "already cancelled", result)
                self.assertEqual(result["refusals"], [])
        self.assertEqual(self.session.stub_calls("xdg-open"), [])

    def test_plain_click_navigates_in_the_window(self):
        before = self.server.report_count()
        self.steps.start('document.getElementById("landing").click();')
        landed = self.server.wait_for_report("landed", after=before)
        self.assertEqual(landed["url"], self.server.url + "services/landed.html")
        self.assertEqual(self.session.stub_calls("xdg-open"), [])
