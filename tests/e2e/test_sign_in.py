"""The sign-in guard in real WebKitGTK: navigations to the sign-in provider's authorization
endpoint (host suffix "signin.test" in the test build) are cancelled and handed to the
default handler, xdg-open, here a recording stub first on PATH."""
from harness import DovraTestCase, wait_until

SIGN_IN_URL = "http://abc.signin.test/auth/v1/authorize?provider=google&redirect_to=x"

# What dovra switches off for itself where there is no GPU (GTK's GL, WebKit's GL checks), set
# only around the calls that read them: the user's browser, a GTK or WebKit program itself,
# must inherit none of it.
GRAPHICS_SWITCHES = ("GDK_GL", "WEBKIT_DISABLE_DMABUF_RENDERER", "WEBKIT_WEB_RENDER_DEVICE_FILE")

# A button over the whole page: a real click gives window.open the user gesture it needs.
POPUP_BUTTON = ('<button id="popup" style="position:fixed;inset:0;width:100%;height:100%" '
                'onclick="window.open(window.popupUrl)">open</button>')

# The same server under another host: a document of another origin than the front end.
OTHER_ORIGIN = "http://localhost:18471"

# A page that heads for the sign-in endpoint with a new query every 20 ms for `seconds`, from
# its own document (from=self) or by turning 20 frames of its own to it in turn
# (from=frames), then reports "flooded" with how often it tried.
FLOOD_PAGE = """<!doctype html><body><script src="/report.js"></script><script>
  const params = new URLSearchParams(location.search);
  const fromFrames = params.get("from") === "frames", seconds = Number(params.get("seconds"));
  const frames = [];
  for (let i = 0; fromFrames && i < 20; i++) frames.push(document.body.appendChild(
      document.createElement("iframe")));
  const start = Date.now();
  let n = 0;
  const timer = setInterval(() => {
    if (Date.now() - start >= seconds * 1000) {
      clearInterval(timer);
      report({kind: "flooded", tries: n, url: location.href});
      return;
    }
    const url = "http://abc.signin.test/auth/v1/authorize?provider=google&n=" + n;
    if (fromFrames) frames[n % 20].src = url; else location.href = url;
    n++;
  }, 20);
</script></body>"""

# The front end's own sign-in link over the left half of the window; the right half is
# left for a frame.
CLICK_URL = "http://abc.signin.test/auth/v1/authorize?provider=google&redirect_to=clicked"
SIGN_IN_LINK = (f'<a id="signin" href="{CLICK_URL}" style="position:fixed;left:0;top:0;'
                'width:50%;height:100%;display:block">sign in</a>')


class SignInGuardTest(DovraTestCase):
    def launch_steps(self, body="", exit_status=0):
        self.session.add_recording_stub("xdg-open", exit_status=exit_status,
                                        environment=GRAPHICS_SWITCHES)
        dovra = super().launch_steps(body=body)
        self.steps.value("return 1")
        return dovra

    def opened(self):
        return self.session.stub_calls("xdg-open")

    def wait_for_opened(self, count):
        wait_until(lambda: len(self.opened()) >= count, what=f"{count} calls of xdg-open")
        return self.opened()

    def assertStillOnTheDriverPage(self):
        # The page still answers steps, so it was never navigated away.
        self.assertEqual(self.steps.value("return location.href"), self.server.url)

    def test_top_level_frame_and_new_window_navigations_open_externally_once(self):
        dovra = self.launch_steps(body=POPUP_BUTTON)

        self.steps.value(f"location.href = {SIGN_IN_URL!r};")
        self.assertEqual(self.wait_for_opened(1), [[SIGN_IN_URL]])
        self.assertStillOnTheDriverPage()

        frame_url = SIGN_IN_URL.replace("abc.", "frame.")
        self.steps.value(f"""const f = document.createElement("iframe");
                             f.src = {frame_url!r}; document.body.appendChild(f);""")
        self.assertEqual(self.wait_for_opened(2)[1], [frame_url])

        popup_url = "https://deep.abc.signin.test/auth/v1/authorize/more?x=1#frag"
        self.steps.value(f"window.popupUrl = {popup_url!r};")
        window = dovra.window()
        self.session.x("xdotool", "windowactivate", "--sync", str(window))
        self.session.x("xdotool", "mousemove", "--window", str(window), "700", "450", "click", "1")
        self.assertEqual(self.wait_for_opened(3)[2], [popup_url])

        self.assertStillOnTheDriverPage()
        self.assertEqual(len(self.opened()), 3)
        self.assertEqual(self.session.stub_environments("xdg-open"),
                         [dict.fromkeys(GRAPHICS_SWITCHES)] * 3)
        # The cancelled navigations never reached the network (nor this server).
        self.assertFalse([p for p in self.server.paths() if "authorize" in p])
        # One window only: nothing was opened inside the program.
        windows = self.session.x("xdotool", "search", "--onlyvisible", "--pid", str(dovra.pid)).split()
        self.assertEqual(len(windows), 1)

    def test_other_urls_load_normally(self):
        self.launch_steps()
        # The authorization path on a host without the suffix is an ordinary page.
        self.server.add_page("/auth/v1/authorize", '<script src="/report.js"></script>'
                                                   '<script>report({kind: "landed", url: location.href})</script>')
        before = self.server.report_count()
        self.steps.start('location.href = "/auth/v1/authorize?provider=google";')
        landed = self.server.wait_for_report("landed", after=before)
        self.assertEqual(landed["url"], self.server.url + "auth/v1/authorize?provider=google")
        self.assertEqual(self.opened(), [])

    def test_a_burst_of_sign_in_frames_opens_the_browser_once(self):
        self.launch_steps()
        self.steps.value(f"""for (let i = 0; i < 40; i++) {{
                               const f = document.createElement("iframe");
                               f.src = {SIGN_IN_URL!r}; document.body.appendChild(f);
                             }}
                             return 1;""")
        self.assertEqual(self.wait_for_opened(1), [[SIGN_IN_URL]])
        self.steps.value("return new Promise((done) => setTimeout(() => done(1), 1000))")
        self.assertEqual(self.opened(), [[SIGN_IN_URL]])
        self.assertStillOnTheDriverPage()
        self.assertFalse([p for p in self.server.paths() if "authorize" in p])

    def test_a_failing_opener_leaves_the_window_where_it_was(self):
        self.launch_steps(exit_status=1)
        self.steps.value(f"location.href = {SIGN_IN_URL!r};")
        self.assertEqual(self.wait_for_opened(1), [[SIGN_IN_URL]])
        self.assertStillOnTheDriverPage()
        self.assertEqual(self.steps.value("return document.body.innerText.trim()"), "")

    # A page that heads for the sign-in endpoint without end: every navigation is cancelled,
    # and the browser opens only as often as the page's budget allows.

    def flood_opens(self, page_url):
        """Sends the window to `page_url` (a flood page); the opens once it has flooded."""
        self.server.add_page("/flood", FLOOD_PAGE)
        before = self.server.report_count()
        self.steps.start(f"location.href = {page_url!r};")
        flooded = self.server.wait_for_report("flooded", after=before)
        self.assertGreater(flooded["tries"], 100)
        # Every navigation was cancelled: the page is still there, nothing left the window.
        self.assertEqual(flooded["url"], page_url)
        self.assertFalse([p for p in self.server.paths() if "authorize" in p])
        return [call[0] for call in self.opened()]

    def assertFewOpens(self, opened):
        # Two at once, one more 5 s later; the next would come 10 s after that.
        self.assertGreaterEqual(len(opened), 2, opened)
        self.assertLessEqual(len(opened), 3, opened)
        self.assertTrue(all("authorize?provider=google&n=" in url for url in opened), opened)

    def test_a_page_of_another_origin_heading_for_sign_in_opens_the_browser_a_few_times(self):
        self.launch_steps()
        self.assertFewOpens(self.flood_opens(f"{OTHER_ORIGIN}/flood?from=self&seconds=10"))

    def test_rotating_frames_of_a_page_of_another_origin_open_the_browser_a_few_times(self):
        self.launch_steps()
        self.assertFewOpens(self.flood_opens(f"{OTHER_ORIGIN}/flood?from=frames&seconds=10"))

    def test_the_users_click_opens_the_browser_during_a_flood_from_a_frame(self):
        dovra = self.launch_steps(body=SIGN_IN_LINK)
        self.server.add_page("/flood", FLOOD_PAGE)
        before = self.server.report_count()
        # A frame of another origin inside the front-end page, over the right half.
        self.steps.value(f"""const f = document.createElement("iframe");
                             f.style = "position:fixed;right:0;top:0;width:50%;height:100%";
                             f.src = "{OTHER_ORIGIN}/flood?from=self&seconds=6";
                             document.body.appendChild(f);""")
        # The frame has taken what its budget gives within a second.
        self.wait_for_opened(3)
        window = dovra.window()
        self.session.x("xdotool", "windowactivate", "--sync", str(window))
        self.session.x("xdotool", "mousemove", "--window", str(window), "100", "300", "click", "1")
        wait_until(lambda: [CLICK_URL] in self.opened(), what="the click's sign-in URL opened")
        self.server.wait_for_report("flooded", after=before)
        self.assertStillOnTheDriverPage()
        self.assertFalse([p for p in self.server.paths() if "authorize" in p])
