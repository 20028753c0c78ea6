"""What a page's large calls cost the UI process, measured from outside in a real window: a
page of any origin can send the channel fetch command (exempt from the permission check)
and calls with headers of many megabytes; such calls are refused unread or read on a worker,
so the UI's main thread stays free and a call right after them answers."""
import os
import unittest

from harness import DovraTestCase, memory_kib, read_fixture

FOREIGN = "http://localhost:18471"  # the fixture server under an origin that is not the front end's


def main_thread_cpu_seconds(pid):
    """User plus system CPU time of the process's main thread (its tid is its pid)."""
    with open(f"/proc/{pid}/task/{pid}/stat") as f:
        fields = f.read().rsplit(")", 1)[1].split()
    return (int(fields[11]) + int(fields[12])) / os.sysconf("SC_CLK_TCK")


def acl(command):
    return {"ok": False, "error": f"Command {command} not allowed by ACL"}


FETCH = "plugin:__SHELL_CHANNEL__|fetch"
VERSION = "plugin:app|version"


class LargeUngrantedCallsTest(DovraTestCase):
    def flood(self, page_url):
        self.server.add_page("/flood.html", read_fixture("bridge", "ungranted-flood.html"))
        self.server.add_page("/", f'<!doctype html><script>location.replace("{page_url}");</script>')
        dovra = self.launch()
        self.server.wait_for_report("ready", timeout=60)
        cpu_before = main_thread_cpu_seconds(dovra.pid)
        peak_before = memory_kib(dovra.pid, "VmHWM")
        self.server.add_page("/go", "go", content_type="text/plain")
        flooded = self.server.wait_for_report("flooded", timeout=120)
        cpu = main_thread_cpu_seconds(dovra.pid) - cpu_before
        peak_mib = (memory_kib(dovra.pid, "VmHWM") - peak_before) / 1024
        print(f"\n{page_url}: UI main thread {cpu * 1000:.0f} ms, peak memory +{peak_mib:.0f} MiB, "
              f"the call after answered in {flooded['afterMs']:.0f} ms")
        # Some 66 MB of calls: parsed on the main thread they cost it seconds and hundreds of
        # MiB (a JSON value per array element). Judged by their heads, the refused ones never
        # reach the UI process; an allowed one is read on a worker.
        self.assertLess(cpu, 0.5)
        self.assertLess(peak_mib, 64)
        return dovra, flooded

    def test_a_foreign_page_gets_every_large_call_refused_unread(self):
        dovra, flooded = self.flood(f"{FOREIGN}/flood.html")
        self.assertEqual(flooded["fetches"], [acl(FETCH)] * 3)
        self.assertEqual(flooded["headers"], [acl(FETCH)] * 2)
        self.assertEqual(flooded["nested"], acl(VERSION))
        self.assertEqual(flooded["after"], acl(VERSION))
        self.assertClosesCleanly(dovra)

    def test_the_front_end_s_large_calls_are_read_off_the_main_thread_and_the_next_call_answers(self):
        dovra, flooded = self.flood("/flood.html")
        self.assertEqual(flooded["fetches"], [acl(FETCH)] * 3)
        self.assertEqual(flooded["headers"], [acl(FETCH)] * 2)
        self.assertEqual(flooded["nested"],
                         {"ok": False, "error": "unreadable call: headers are longer than 65536 bytes"})
        self.assertEqual(flooded["after"], {"ok": True, "value": "1.6.3"})
        self.assertClosesCleanly(dovra)


if __name__ == "__main__":
    unittest.main()
