// Whose sign-in navigation it is and how often each source may have the browser opened,
// on a fake clock; then the same through the service, as the window reports navigations.
#include <algorithm>
#include <chrono>
#include <filesystem>
#include <limits>
#include <sstream>
#include <string>
#include <thread>
#include <vector>

#include <gtest/gtest.h>

#include "kit/eventually.h"
#include "kit/temp_dir.h"
#include "kit/test_app.h"
#include "services/opener_service.h"
#include "sign_in/sign_in_backoff.h"
#include "sign_in/sign_in_open_rule.h"
#include "sign_in/sign_in_service.h"

namespace dovra {
namespace {

using namespace std::chrono_literals;
using platform::NavigationKind;
using Clock = SignInOpenRule::Clock;

const Clock::time_point t0 = Clock::time_point{} + 1000s;

std::string signInUrl(int n) {
  return "https://x.signin.test/auth/v1/authorize?provider=google&n=" + std::to_string(n);
}

// A page heading for the sign-in endpoint with a new query every `every`, from `from` for
// `duration`: how often the browser opened.
template <typename Budget, typename... Source>
int flood(Budget& budget, Clock::duration from, Clock::duration duration, Clock::duration every,
          Source... source) {
  int opened = 0;
  for (auto at = from; at < from + duration; at += every) {
    auto n = std::chrono::duration_cast<std::chrono::milliseconds>(at).count();
    opened += budget.allow(source..., signInUrl(static_cast<int>(n)), t0 + at) ? 1 : 0;
  }
  return opened;
}

TEST(SignInBackoff, OpensTwoAtOnceThenWaitsTwiceAsLongEachTime) {
  SignInBackoff budget;
  struct Step {
    std::chrono::milliseconds at;
    int url;
    bool opens;
  };
  const Step steps[] = {
      {0ms, 1, true},       {10ms, 1, false},     // the same URL again at once
      {20ms, 2, true},      {30ms, 3, false},     // the burst is used up
      {5019ms, 3, false},   {5020ms, 3, true},    // 5 s after the last open
      {15019ms, 4, false},  {15020ms, 4, true},   // then 10 s
      {35019ms, 5, false},  {35020ms, 5, true},   // then 20 s
      {75020ms, 6, true},   {155020ms, 7, true},  // 40 s, 80 s
      {315019ms, 8, false}, {315020ms, 8, true},  // 160 s
      {615020ms, 9, true},  {915019ms, 10, false}, {915020ms, 10, true},  // 300 s from now on
  };
  for (const auto& step : steps)
    EXPECT_EQ(budget.allow(signInUrl(step.url), t0 + step.at), step.opens)
        << step.url << " at " << step.at.count() << " ms";

  struct Wait {
    size_t opens;
    std::chrono::seconds wait;
  };
  const Wait waits[] = {{2, 5s},   {3, 10s},   {4, 20s},
                        {5, 40s},  {6, 80s},   {7, 160s},
                        {8, 300s}, {50, 300s}, {std::numeric_limits<size_t>::max(), 300s}};
  for (const auto& w : waits) EXPECT_EQ(SignInBackoff::waitAfter(w.opens), w.wait) << w.opens;
}

TEST(SignInBackoff, AFloodOpensAFewTimesAndNeverRefillsWhileItLasts) {
  SignInBackoff tenSeconds;
  EXPECT_EQ(flood(tenSeconds, 0s, 10s, 20ms), 3);

  // An hour, once a second: two, then 5, 10, 20, 40, 80, 160 s, then every 300 s.
  SignInBackoff anHour;
  EXPECT_EQ(flood(anHour, 0s, 3600s, 1s), 18);
}

TEST(SignInBackoff, IsWholeAgainAfterTenQuietMinutes) {
  SignInBackoff budget;
  EXPECT_EQ(flood(budget, 0s, 100s, 1s), 6);  // 0, 1, 6, 16, 36, 76 s; the last at 99 s
  // 599 s of quiet is not enough: one opens, its 80 s being over, but the next waits again
  // (and counts as a navigation, refused or not).
  EXPECT_TRUE(budget.allow(signInUrl(100), t0 + 99s + 599s));
  EXPECT_FALSE(budget.allow(signInUrl(101), t0 + 99s + 599s + 10ms));
  // Ten minutes after that one, two open at once again.
  const auto quiet = t0 + 99s + 599s + 10ms + 600s;
  EXPECT_TRUE(budget.allow(signInUrl(102), quiet));
  EXPECT_TRUE(budget.allow(signInUrl(103), quiet + 10ms));
  EXPECT_FALSE(budget.allow(signInUrl(104), quiet + 20ms));
}

TEST(SignInSource, FrontEndDocumentsOwnNavigationsFramesAndEveryoneElse) {
  struct Case {
    const char* frontEnd;
    const char* committed;
    NavigationKind kind;
    bool userGesture;
    SignInSource source;
  };
  const auto own = SignInSource::FrontEnd, frame = SignInSource::FrontEndFrame,
             foreign = SignInSource::Foreign;
  const char* fe = "http://127.0.0.1:18471/";
  const Case cases[] = {
      {fe, "http://127.0.0.1:18471/", NavigationKind::TopLevel, false, own},
      {fe, "http://127.0.0.1:18471/app/x?y#z", NavigationKind::NewWindow, false, own},
      {fe, "http://127.0.0.1:18471/", NavigationKind::Frame, false, frame},
      {fe, "http://127.0.0.1:18471/", NavigationKind::Frame, true, own},  // the user clicked
      // WebKitGTK cannot tell the top document from a frame: only the user's click is own.
      {fe, "http://127.0.0.1:18471/", NavigationKind::TopLevelOrFrame, false, frame},
      {fe, "http://127.0.0.1:18471/", NavigationKind::TopLevelOrFrame, true, own},
      // Another origin, whatever the navigation and whoever started it.
      {fe, "http://localhost:18471/", NavigationKind::TopLevel, true, foreign},
      {fe, "http://localhost:18471/", NavigationKind::NewWindow, true, foreign},
      {fe, "http://localhost:18471/", NavigationKind::Frame, false, foreign},
      {fe, "https://127.0.0.1:18471/", NavigationKind::TopLevel, false, foreign},  // scheme
      {fe, "http://127.0.0.1:18472/", NavigationKind::TopLevel, false, foreign},   // port
      {fe, "http://127.0.0.1/", NavigationKind::TopLevel, false, foreign},
      {fe, "", NavigationKind::TopLevel, true, foreign},  // nothing committed yet
      {fe, "about:blank", NavigationKind::TopLevel, false, foreign},
      {fe, "data:text/html,<a>", NavigationKind::TopLevel, false, foreign},
      // The front end's origin, but not an http(s) document of it.
      {fe, "blob:http://127.0.0.1:18471/5f0c", NavigationKind::TopLevel, false, foreign},
      {"https://app.example/start", "https://APP.example:443/x", NavigationKind::TopLevel, false,
       own},
      {"https://app.example/", "https://app.example.evil.test/", NavigationKind::TopLevel, false,
       foreign},
      {"https://app.example/", "http://app.example/", NavigationKind::TopLevel, false, foreign},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(std::string(c.committed) + " with front end " + c.frontEnd + ", kind " +
                 std::to_string(static_cast<int>(c.kind)) + (c.userGesture ? ", by the user" : ""));
    auto frontEnd = url::Url::parse(c.frontEnd);
    auto target = url::Url::parse(signInUrl(0));
    ASSERT_TRUE(frontEnd && target);
    EXPECT_EQ(signInSource(Navigation{*target, c.kind, c.userGesture}, c.committed, *frontEnd),
              c.source);
  }
}

TEST(SignInOpenRule, AFloodOfOneSourceLeavesTheOthersTheirOpens) {
  const auto own = SignInSource::FrontEnd, frame = SignInSource::FrontEndFrame,
             foreign = SignInSource::Foreign;
  struct Case {
    const char* what;
    SignInSource flooding;
    int floodOpens;  // in 10 s, a new query every 20 ms
    SignInSource clicking;
    bool clickOpens;  // in the middle of the flood, right after its budget filled
  };
  const Case cases[] = {
      {"a frame of the front end, then the user's click", frame, 30, own, true},
      {"another origin, then the user's click back on the front end", foreign, 3, own, true},
      {"another origin, then a frame of the front end", foreign, 3, frame, true},
      {"the front end itself, then a frame", own, 30, frame, true},
      {"the front end itself, then the user's click", own, 30, own, false},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.what);
    SignInOpenRule rule;
    // Opens at 0, 20 and 40 ms of every second fill a front-end budget for the rest of it.
    int opened = flood(rule, 0s, 5050ms, 20ms, c.flooding);
    EXPECT_EQ(rule.allow(c.clicking, "https://x.signin.test/auth/v1/authorize?provider=google",
                         t0 + 5050ms),
              c.clickOpens);
    opened += flood(rule, 5060ms, 4940ms, 20ms, c.flooding);
    EXPECT_EQ(opened, c.floodOpens);
  }
}

TEST(SignInOpenRule, TheSameUrlOpensOnceWithinThreeSecondsInEachBudget) {
  SignInOpenRule rule;
  const auto url = signInUrl(7);
  EXPECT_TRUE(rule.allow(SignInSource::FrontEnd, url, t0));
  EXPECT_FALSE(rule.allow(SignInSource::FrontEnd, url, t0 + 2999ms));
  EXPECT_TRUE(rule.allow(SignInSource::FrontEnd, url, t0 + 3s));
  EXPECT_TRUE(rule.allow(SignInSource::FrontEndFrame, url, t0 + 3s));
  EXPECT_FALSE(rule.allow(SignInSource::FrontEndFrame, url, t0 + 5s));
  EXPECT_TRUE(rule.allow(SignInSource::Foreign, url, t0 + 5s));
  EXPECT_FALSE(rule.allow(SignInSource::Foreign, url, t0 + 6s));
}

// The service as the window reports navigations: the document it committed last decides.
TEST(SignInService, BudgetsFollowTheCommittedDocumentAndTheKindOfNavigation) {
  test::TempDir dir;
  auto record = (dir.path() / "opened").string();
  auto stub = dir.write("open", "#!/bin/sh\nprintf '%s\\n' \"$@\" >> '" + record + "'\n", true);
  test::TestApp test(test::TestContext()
                         .frontEnd("http://127.0.0.1:18471/")
                         .window(test::windowSettings())
                         .build());
  test.registerServices({makeOpenerService(true)});
  // Every navigation at the same moment: the budgets alone decide.
  auto service = makeOAuthBridgeService("signin.test", [] { return t0; });
  ASSERT_TRUE(service);
  test.registerServices({*service});
  test.app.state().find<OpenerState>()->launchers = OpenerLaunchers{stub.string(), std::nullopt};

  const std::string click = "https://x.signin.test/auth/v1/authorize?provider=google";
  std::vector<std::string> expected;
  test.run([&](test::FakeWindow& main) {
    auto floodFrom = [&](NavigationKind kind, int from) {
      for (int n = from; n < from + 40; ++n)
        EXPECT_EQ(main.navigate(signInUrl(n), kind), platform::NavigationDecision::Cancel);
    };
    // A front-end page's frames (as WKWebView and as WebKitGTK report them) fill their
    // budget; the user's click (WebKitGTK: a navigation the user started) still opens.
    main.commit("http://127.0.0.1:18471/");
    floodFrom(NavigationKind::Frame, 0);
    floodFrom(NavigationKind::TopLevelOrFrame, 100);
    expected = {signInUrl(0), signInUrl(1), signInUrl(2)};
    EXPECT_EQ(main.navigate(click, NavigationKind::TopLevelOrFrame, true),
              platform::NavigationDecision::Cancel);
    expected.push_back(click);

    // A page of another origin, even one the user clicks on, gets two.
    main.commit("http://localhost:18471/page");
    floodFrom(NavigationKind::TopLevel, 200);
    EXPECT_EQ(main.navigate(signInUrl(300), NavigationKind::NewWindow, true),
              platform::NavigationDecision::Cancel);
    expected.insert(expected.end(), {signInUrl(200), signInUrl(201)});
    // Other URLs load as ever.
    EXPECT_EQ(main.navigate("http://localhost:18471/auth/v1/authorize"),
              platform::NavigationDecision::Allow);

    // Back on the front end, its own navigation opens.
    main.commit("http://127.0.0.1:18471/again");
    EXPECT_EQ(main.navigate(signInUrl(400), NavigationKind::TopLevel),
              platform::NavigationDecision::Cancel);
    expected.push_back(signInUrl(400));
  });

  auto openedLines = [&] {
    std::vector<std::string> lines;
    std::istringstream text(std::filesystem::exists(record) ? test::readFile(record) : "");
    for (std::string line; std::getline(text, line);) lines.push_back(line);
    std::sort(lines.begin(), lines.end());
    return lines;
  };
  std::sort(expected.begin(), expected.end());
  ASSERT_TRUE(test::eventually([&] { return openedLines().size() >= expected.size(); }));
  // Whatever the stub was still to write has had ample time.
  std::this_thread::sleep_for(std::chrono::milliseconds(300));
  EXPECT_EQ(openedLines(), expected);
}

}  // namespace
}  // namespace dovra
