"""Spelling in real WebKitGTK: a word typed into a text field is checked in the user's
language (an English dictionary is installed by tools/setup.sh), and the context menu offers
the corrections: choosing the first one replaces the word. The dictionaries are loaded when
the user first types, not before: until then no Enchant provider is loaded at all."""
from harness import DovraTestCase, wait_until

# A text field over the whole view, in a large fixed-width font, so the first word sits in
# a known place: the view's top left corner. The page reports the field's text on every
# change, and where the view sits in the window (below the window's menu bar). FIELD is the
# field's markup, FOCUS what the page does at DOMContentLoaded.
PAGE = """<!doctype html><meta charset="utf-8"><title>dovra</title>
<script src="/report.js"></script>
<style>
  html, body { margin: 0; overflow: hidden; }
  #field { position: fixed; left: 0; top: 0; width: 100vw; height: 100vh; margin: 0;
           padding: 0; border: 0; font: 40px/48px monospace; }
</style>
FIELD
<script>
  const field = document.getElementById("field");
  const text = () => field.value !== undefined ? field.value : field.textContent;
  field.addEventListener("input", () => report({kind: "text", value: text()}));
  document.addEventListener("DOMContentLoaded", () => {
    FOCUS
    report({kind: "ready", top: outerHeight - innerHeight, charWidth: 24});
  });
</script>"""

MISSPELLED = "recieve"
CORRECTED = "receive"
# Where Enchant's providers (the aspell, hunspell... modules) live; they are loaded with the
# first dictionary.
ENCHANT_PROVIDERS = "/enchant-2/"


def typed(report):
    """The field's text as typed: an editable element keeps a trailing space as U+00A0."""
    return report["value"].replace("\xa0", " ")


def mapped_files(pid):
    with open(f"/proc/{pid}/maps") as f:
        return {line.split(None, 5)[5].strip() for line in f if len(line.split(None, 5)) == 6}


class SpellingTest(DovraTestCase):
    def shown_windows(self, dovra):
        """The X windows of dovra on screen (the context menu is one of its own)."""
        out = self.session.x("xdotool", "search", "--onlyvisible", "--pid", str(dovra.pid),
                             check=False)
        return set(out.split())

    def check_correction(self, field, focus, click_first=False):
        """Types the misspelled word into the field and takes the context menu's first entry:
        the field must then hold the corrected word."""
        self.server.add_page("/", PAGE.replace("FIELD", field).replace("FOCUS", focus))
        dovra = self.launch(env={"LANGUAGE": "en_US", "LANG": "en_US.UTF-8"})
        ready = self.server.wait_for_report("ready")
        window = dovra.window()
        self.session.x("xdotool", "windowactivate", "--sync", str(window))
        loaded = [path for path in mapped_files(dovra.pid) if ENCHANT_PROVIDERS in path]
        self.assertEqual(loaded, [], "spelling was loaded before anything was typed")
        if click_first:
            self.session.x("xdotool", "mousemove", "--window", str(window), "200",
                           str(ready["top"] + 24), "click", "1")

        before_typing = self.server.report_count()
        self.session.x("xdotool", "type", "--delay", "30", MISSPELLED + " ")
        self.server.wait_for_report("text", match=lambda r: typed(r) == MISSPELLED + " ",
                                    after=before_typing)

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
            "text", match=lambda r: typed(r) != MISSPELLED + " ", after=corrected)
        self.assertEqual(typed(report), CORRECTED + " ")
        self.assertClosesCleanly(dovra)

    def test_a_misspelled_word_is_corrected_from_the_context_menu(self):
        self.check_correction('<textarea id="field" spellcheck="true"></textarea>',
                              "field.focus();")

    def test_a_word_typed_into_an_editable_element_the_user_clicked_is_checked_too(self):
        self.check_correction('<div id="field" contenteditable="true" spellcheck="true"></div>',
                              "", click_first=True)
