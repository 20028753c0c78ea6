"""Spelling in real WebKitGTK: a word typed into a text field is checked in the user's
language (an English dictionary is installed by tools/setup.sh), and the context menu offers
the corrections: choosing the first one replaces the word."""
from harness import DovraTestCase, wait_until

# A text field over the whole view, in a large fixed-width font, so the first word sits in
# a known place: the view's top left corner. The page reports the field's text on every
# change, and where the view sits in the window (below the window's menu bar).
PAGE = """<!doctype html><meta charset="utf-8"><title>dovra</title>
<script src="/report.js"></script>
<style>
  html, body { margin: 0; overflow: hidden; }
  textarea { position: fixed; left: 0; top: 0; width: 100vw; height: 100vh; margin: 0;
             padding: 0; border: 0; font: 40px/48px monospace; }
</style>
<textarea id="field" spellcheck="true"></textarea>
<script>
  const field = document.getElementById("field");
  field.addEventListener("input", () => report({kind: "text", value: field.value}));
  document.addEventListener("DOMContentLoaded", () => {
    field.focus();
    report({kind: "ready", top: outerHeight - innerHeight, charWidth: 24});
  });
</script>"""

MISSPELLED = "recieve"
CORRECTED = "receive"


class SpellingTest(DovraTestCase):
    def shown_windows(self, dovra):
        """The X windows of dovra on screen (the context menu is one of its own)."""
        out = self.session.x("xdotool", "search", "--onlyvisible", "--pid", str(dovra.pid),
                             check=False)
        return set(out.split())

    def test_a_misspelled_word_is_corrected_from_the_context_menu(self):
        self.server.add_page("/", PAGE)
        dovra = self.launch(env={"LANGUAGE": "en_US", "LANG": "en_US.UTF-8"})
        ready = self.server.wait_for_report("ready")
        window = dovra.window()
        self.session.x("xdotool", "windowactivate", "--sync", str(window))

        typed = self.server.report_count()
        self.session.x("xdotool", "type", "--delay", "30", MISSPELLED + " ")
        self.server.wait_for_report("text", match=lambda r: r["value"] == MISSPELLED + " ",
                                    after=typed)

        # Right-click the middle of the word, then take the first entry: the best suggestion.
        corrected = self.server.report_count()
        x = len(MISSPELLED) * ready["charWidth"] // 2
        y = ready["top"] + 24
        shown_before = self.shown_windows(dovra)
        self.session.x("xdotool", "mousemove", "--window", str(window), str(x), str(y),
                       "click", "3")
        wait_until(lambda: self.shown_windows(dovra) - shown_before, what="the context menu")
        self.session.x("xdotool", "key", "Down", "Return")
        report = self.server.wait_for_report(
            "text", match=lambda r: r["value"] != MISSPELLED + " ", after=corrected)
        self.assertEqual(report["value"], CORRECTED + " ")
        self.assertClosesCleanly(dovra)
