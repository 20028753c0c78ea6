"""What the native side hands a page goes to the document it is meant for, and to no other,
tried in a real window as an attacker would: the sign-in return while a page of another
origin is shown (watching, refusing to leave, rewriting itself, hanging), listener
registrations that complete while such a page is shown, and a page flooding the bridge
with calls it may not make."""
import time
import unittest

from harness import DovraTestCase, read_fixture

SECRET_LINK = "dovra://auth/callback?code=secret-42#state=s%22t"


class SignInReturnTest(DovraTestCase):
    FRONT = ('<!doctype html><script src="/report.js"></script><script>'
             'report({kind: "front", url: location.href, referrer: document.referrer,'
             ' length: history.length});'
             'if (!location.search) setTimeout(() => { location.href = '
             '"http://localhost:18471/bridge/return-thief.html?mode=" + window.name; }, 200);'
             '</script>')

    def hand_over_the_link(self):
        """Plays the browser handing the sign-in link back; the front end's report of it."""
        after = self.server.report_count()
        later = self.session.launch([SECRET_LINK])
        self.assertEqual(later.wait(timeout=30), 0, later.stderr())
        front = self.server.wait_for_report(
            "front", match=lambda r: "secret-42" in r["url"], after=after)
        # Exactly the link's query and fragment.
        self.assertEqual(front["url"], self.server.url + "?code=secret-42#state=s%22t")
        return after, front

    def return_while_a_foreign_page_is_shown(self, mode):
        self.server.add_page("/", self.FRONT.replace("window.name", repr(mode)))
        running = self.launch()
        first = self.server.wait_for_report("front")
        self.server.wait_for_report("thief-ready")
        time.sleep(0.5)  # the "hang" page is now stuck in its loop
        after, front = self.hand_over_the_link()
        # Loaded from no page but the front end's own; the page that was shown stays one step
        # back in the window's history.
        self.assertIn(front["referrer"], ("", self.server.url))
        self.assertEqual(front["length"], first["length"] + 2)
        # Nothing of the link ever reached the page of the other origin.
        time.sleep(1)
        for report in self.server.reports[after:]:
            if report is front:
                continue
            self.assertNotIn("secret", str(report), report)
        self.assertEqual([r for r in self.server.reports if r.get("kind") == "stolen"
                          and "secret" in r.get("value", "")], [])
        self.assertClosesCleanly(running)

    def test_a_foreign_page_that_watches_and_refuses_to_leave_gets_nothing(self):
        self.return_while_a_foreign_page_is_shown("watch")

    def test_a_foreign_page_rewriting_itself_without_pause_cannot_swallow_the_return(self):
        self.return_while_a_foreign_page_is_shown("open")

    def test_a_foreign_page_that_hangs_cannot_hold_up_the_return(self):
        self.return_while_a_foreign_page_is_shown("hang")

    def return_while_a_blob_document_is_shown(self, mode):
        # Its origin is the front end's, its URL is not: the window loads the return itself,
        # and the blob document stays one step back.
        page = read_fixture("bridge", "blob-front-end.html").replace("__MODE__", mode)
        running = self.launch_page(page)
        blob = self.server.wait_for_report("blob-ready")
        self.assertTrue(blob["url"].startswith("blob:" + self.server.url), blob)
        self.assertEqual(blob["origin"] + "/", self.server.url)
        _, front = self.hand_over_the_link()
        self.assertEqual(front["length"], blob["length"] + 1)
        time.sleep(1)
        self.assertEqual([r for r in self.server.reports if r.get("kind") == "stolen"], [])
        self.assertClosesCleanly(running)

    def test_a_blob_document_of_the_front_ends_origin_that_watches_gets_nothing(self):
        self.return_while_a_blob_document_is_shown("watch")

    def test_a_blob_document_of_the_front_ends_origin_cannot_swallow_the_return(self):
        self.return_while_a_blob_document_is_shown("open")

    def test_the_front_end_shown_replaces_its_own_location(self):
        # The page left keeps no back-forward entry: one step back from the return is the
        # page before it.
        self.server.add_page("/", '<!doctype html><script src="/report.js"></script><script>'
                                  'report({kind: "front", url: location.href, length: history.length,'
                                  ' referrer: document.referrer});</script>')
        running = self.launch()
        first = self.server.wait_for_report("front")
        _, front = self.hand_over_the_link()
        self.assertEqual(front["length"], first["length"])
        self.assertEqual(front["referrer"], self.server.url)
        self.assertClosesCleanly(running)


class ListenerRegistrationTest(DovraTestCase):
    def test_registrations_completing_while_a_foreign_page_is_shown_never_reach_it(self):
        running = self.launch_page(read_fixture("bridge", "listen-storm.html"))
        self.server.wait_for_report("thief-ready")
        saw = self.server.wait_for_report("thief-saw")
        self.assertEqual(saw["seen"], [])
        # Back on the hosted page, a listener of its own hears its event.
        heard = self.server.wait_for_report("heard")
        self.assertEqual((heard["event"], heard["payload"]), ("ping", "back"))
        self.assertClosesCleanly(running)


class LargeAnswerTest(DovraTestCase):
    def test_answers_too_long_for_the_bridges_socket_still_settle_the_calls(self):
        running = self.launch_page(read_fixture("bridge", "large-answers.html"))
        report = self.server.wait_for_report("large-answers", timeout=90)
        # Each call refused, its error quoting all of its argument.
        outcomes = report["outcomes"]
        self.assertNotIn("pending", outcomes)
        self.assertEqual(outcomes, [outcomes[0]] * 4)
        self.assertEqual((outcomes[0]["ok"], outcomes[0]["head"]), (False, "invalid args `paths` for"))
        self.assertGreater(outcomes[0]["length"], 12 << 20)
        self.assertEqual(report["after"], {"ok": True, "value": "1.6.3"})
        self.assertClosesCleanly(running)


class RefusedFloodTest(DovraTestCase):
    def test_huge_refused_calls_and_posts_are_refused_unread_and_the_log_stays_short(self):
        running = self.launch_page(read_fixture("bridge", "refused-flood.html"))
        flood = self.server.wait_for_report("flood", timeout=60)
        self.assertEqual(flood["granted"], {"ok": True, "value": "1.6.3"})
        self.assertEqual(flood["refused"],
                         [{"ok": False, "error": "Command plugin:shell|open not allowed by ACL"}] * 2)
        self.assertEqual(flood["posted"], [False] * 3)
        self.assertClosesCleanly(running)
        # A thousand posts without the key: the first is told, the rest counted.
        dropped = [line for line in running.stderr().splitlines() if "without the invoke key" in line]
        self.assertLessEqual(len(dropped), 4, dropped)
        self.assertIn("(more are counted, not logged)", dropped[0])


if __name__ == "__main__":
    unittest.main()
