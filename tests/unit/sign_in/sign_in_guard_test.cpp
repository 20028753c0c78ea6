/*
 * Checks how sign-in navigations are recognised, sent to the external browser and kept out of the
 * application's window. isSignInRequest decides on a parsed URL, the service's navigation hook
 * cancels the page load and starts the opener's launcher, and SignInOpenLimit restricts how often
 * that happens. The hook tests register the opener service and the sign-in service and then
 * replace the launcher with a shell script that records what it was given. The limit is tested
 * alone with made-up times.
 */
#include <chrono>
#include <filesystem>
#include <thread>

#include <gtest/gtest.h>

#include "kit/eventually.h"
#include "kit/temp_dir.h"
#include "kit/test_app.h"
#include "services/opener_service.h"
#include "sign_in/sign_in_guard.h"
#include "sign_in/sign_in_open_limit.h"
#include "sign_in/sign_in_open_rule.h"
#include "sign_in/sign_in_service.h"

namespace dovra {
namespace {

// The host has to end with the given suffix and the path has to start with "/auth/v1/authorize".
// Both are plain text comparisons, with no regard for label or segment boundaries. Scheme, port,
// query and fragment play no part.
TEST(SignInGuard, DecidesByHostSuffixAndPathPrefix) {
  struct Case {
    const char* url;
    bool signIn;
  };
  const Case cases[] = {
      {"https://abcd.supabase.co/auth/v1/authorize?provider=google&redirect_to=dovra://x", true},
      {"https://abcd.supabase.co/auth/v1/authorize", true},
      {"https://abcd.supabase.co/auth/v1/authorize/further", true},       // a further segment
      {"https://abcd.supabase.co/auth/v1/authorizeXYZ", true},            // characters glued on
      {"https://abcd.supabase.co/auth/v1/token?grant_type=pkce", false},  // another endpoint
      {"https://abcd.supabase.co/auth/v1/authoriz", false},               // one character short
      {"https://abcd.supabase.co/AUTH/v1/authorize", false},              // the path keeps its case
      {"https://notsupabase.co/auth/v1/authorize", true},                 // suffix glued to a word
      {"https://supabase.co/auth/v1/authorize", true},             // host equal to the suffix
      {"https://supabase.co.evil.test/auth/v1/authorize", false},  // suffix only in the middle
      {"http://abcd.supabase.co/auth/v1/authorize", true},         // http like https
      {"https://ABCD.SUPABASE.CO:8443/auth/v1/authorize#frag",
       true},                                                   // host lower-cased, port ignored
      {"https://abcd.supabase.co/auth/v1/%61uthorize", false},  // percent-encoded path as parsed
      {"https://abcd.supabase.co/auth/v1/./authorize", true},   // dot segments resolved
      {"https://supabase.com/auth/v1/authorize", false},
      {"https://dovraapp.io/auth/v1/authorize", false},
      {"dovra://supabase.co/auth/v1/authorize", true},  // scheme not examined
      {"mailto:someone@supabase.co", false},
      {"file:///auth/v1/authorize", false},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.url);
    // The decision is made on the parsed form, where the host is already in lower case and dot
    // segments are resolved, while "%61" stays encoded and so does not match "a".
    auto url = url::Url::parse(c.url);
    ASSERT_TRUE(url) << url.error();
    EXPECT_EQ(isSignInRequest(*url, "supabase.co"), c.signIn);
  }
}

TEST(SignInGuard, HookOpensTheFullUrlExternallyAndCancels) {
  test::TempDir dir;
  auto record = (dir.path() / "opened").string();
  // The final rename makes the record appear only when it is complete, so waiting for the file to
  // exist is enough before reading it.
  auto stub = dir.write("open",
                        "#!/bin/sh\nprintf '%s\\n' \"$@\" >> '" + record + ".tmp'; mv '" + record +
                            ".tmp' '" + record + "'\n",
                        true);
  auto failing = dir.write("fail", "#!/bin/sh\nexit 1\n", true);

  test::TestApp test(test::TestApp::Loop::None);
  auto service = makeOAuthBridgeService("signin.test");
  ASSERT_TRUE(service);
  ASSERT_TRUE(service->pageScript);
  EXPECT_TRUE(service->pageScript->mainFrameOnly);
  // Registers the opener, whose OpenerState holds the launchers this test replaces below.
  ASSERT_TRUE(test.app.registerAndSetUp(makeOpenerService(true)));
  ASSERT_TRUE(test.app.registerAndSetUp(*service));
  auto* opener = test.app.state().find<OpenerState>();
  ASSERT_NE(opener, nullptr);
  EXPECT_FALSE(opener->requireLiteralLeadingDot);
  // Has to happen after setup and before the first sign-in URL, or the hook would start the
  // system's real launcher.
  opener->launchers = OpenerLaunchers{stub.string(), std::nullopt};

  test::FakeWindow window;
  // Runs one URL through the hook as a navigation and returns its decision.
  auto decide = [&](const char* text) {
    auto url = url::Url::parse(text);
    EXPECT_TRUE(url);
    return service->navigationHook(test.app, window, Navigation{*url});
  };

  EXPECT_EQ(decide("http://127.0.0.1:18471/index.html"), platform::NavigationDecision::Allow);
  // An allowed page must not reach the launcher at all.
  EXPECT_FALSE(std::filesystem::exists(record));
  EXPECT_EQ(decide("http://abc.signin.test/auth/v1/authorize?provider=google&redirect_to=x#f"),
            platform::NavigationDecision::Cancel);
  ASSERT_TRUE(test::eventually([&] { return std::filesystem::exists(record); }));
  // The query and the fragment arrive unchanged, and the single line shows that the URL was the
  // only argument.
  EXPECT_EQ(test::readFile(record),
            "http://abc.signin.test/auth/v1/authorize?provider=google&redirect_to=x#f\n");

  // A launcher that fails changes nothing: still cancelled, nothing reported.
  opener->launchers = OpenerLaunchers{failing.string(), std::nullopt};
  EXPECT_EQ(decide("https://signin.test/auth/v1/authorize"), platform::NavigationDecision::Cancel);
  opener->launchers = OpenerLaunchers{(dir.path() / "missing").string(), std::nullopt};
  EXPECT_EQ(decide("https://signin.test/auth/v1/authorize"), platform::NavigationDecision::Cancel);
}

TEST(SignInOpenLimit, OpensAUrlOnceInItsWindowAndAFewPerSecondAtMost) {
  using namespace std::chrono_literals;
  SignInOpenLimit limit;
  // A fixed starting point, so the steps need no sleeping and give the same result on each run.
  const auto t0 = SignInOpenLimit::Clock::time_point{} + 100s;
  struct Step {
    // Time since t0. The steps share one limit object, so each result depends on the rows before
    // it and their order matters.
    std::chrono::milliseconds at;
    const char* url;
    bool opens;
  };
  // The openings at 0, 20 and 30 ms use up the three allowed in a second, so x=4 is refused at 40
  // ms. It opens at 1010 ms, which shows that a refused attempt does not count as an opening of
  // that URL. In the same way x=1 opens again at 3000 ms, three seconds after it first opened,
  // although it was also tried at 10 and 2990 ms.
  const Step steps[] = {
      {0ms, "https://a.test/auth/v1/authorize?x=1", true},
      {10ms, "https://a.test/auth/v1/authorize?x=1", false},  // the same URL again at once
      {20ms, "https://a.test/auth/v1/authorize?x=2", true},
      {30ms, "https://a.test/auth/v1/authorize?x=3", true},
      {40ms, "https://a.test/auth/v1/authorize?x=4", false},    // a fourth within the second
      {1010ms, "https://a.test/auth/v1/authorize?x=4", true},   // the next second
      {2990ms, "https://a.test/auth/v1/authorize?x=1", false},  // still within its window
      {3000ms, "https://a.test/auth/v1/authorize?x=1", true},   // its window is over
  };
  for (const auto& step : steps)
    EXPECT_EQ(limit.allow(step.url, t0 + step.at), step.opens)
        << step.url << " at " << step.at.count();
}

// The limit affects only the launcher: all fifty navigations are cancelled, whether or not the
// browser was started for them.
TEST(SignInGuard, ABurstOfSignInNavigationsOpensTheBrowserOnceAndCancelsEachOne) {
  test::TempDir dir;
  auto record = (dir.path() / "opened").string();
  // Appends straight to the record, without the rename, so a second launch would leave a second
  // line and not overwrite the first.
  auto stub = dir.write("open", "#!/bin/sh\nprintf '%s\\n' \"$@\" >> '" + record + "'\n", true);
  test::TestApp test(test::TestApp::Loop::None);
  auto service = makeOAuthBridgeService("signin.test");
  ASSERT_TRUE(service);
  ASSERT_TRUE(test.app.registerAndSetUp(makeOpenerService(true)));
  ASSERT_TRUE(test.app.registerAndSetUp(*service));
  test.app.state().find<OpenerState>()->launchers = OpenerLaunchers{stub.string(), std::nullopt};

  test::FakeWindow window;
  auto url = url::Url::parse("https://x.signin.test/auth/v1/authorize?provider=github");
  ASSERT_TRUE(url);
  for (int i = 0; i < 50; ++i)
    EXPECT_EQ(service->navigationHook(test.app, window, Navigation{*url}),
              platform::NavigationDecision::Cancel);
  // Shows only that the first launch has begun writing; the pause that follows leaves time for any
  // further ones to show up.
  ASSERT_TRUE(test::eventually([&] { return std::filesystem::exists(record); }));
  // Whatever the stub was still to write has had ample time.
  std::this_thread::sleep_for(std::chrono::milliseconds(300));
  // Exactly one line, holding the complete URL, means that the launcher ran once for the fifty
  // navigations.
  EXPECT_EQ(test::readFile(record), url->href() + "\n");
}

}  // namespace
}  // namespace dovra
