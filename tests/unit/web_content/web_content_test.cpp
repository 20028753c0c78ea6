#include <gtest/gtest.h>

#include <functional>
#include <string>
#include <vector>

#include "kit/test_app.h"
#include "web_content/crash_loop_rule.h"
#include "web_content/hang_rule.h"
#include "web_content/web_content_service.h"

namespace dovra {
namespace {

using namespace std::chrono_literals;
using web_content::CrashLoopRule;
using web_content::HangRule;
using Clock = std::chrono::steady_clock;
using platform::UnresponsiveChoice;

const Clock::time_point kStart{};

// ---- the crash-loop rule ----

TEST(CrashLoopRule, ReloadsUnlessTheNextCrashComesWithinTheWindowOfTheLastReload) {
  using Action = CrashLoopRule::Action;
  struct Case {
    const char* what;
    std::vector<Clock::duration> crashes;  // since the start
    std::vector<Action> actions;
  };
  const Case cases[] = {
      {"a single crash", {0s}, {Action::Reload}},
      {"crashes spaced beyond the window",
       {0s, 31s, 62s, 93s},
       {Action::Reload, Action::Reload, Action::Reload, Action::Reload}},
      {"exactly the window after the reload", {0s, 30s}, {Action::Reload, Action::Reload}},
      {"a second crash just inside the window", {0s, 29s}, {Action::Reload, Action::Stop}},
      {"quick succession, then nothing more",
       {0s, 1s, 2s, 60s},
       {Action::Reload, Action::Stop, Action::Nothing, Action::Nothing}},
      {"spaced, then quick", {0s, 40s, 41s}, {Action::Reload, Action::Reload, Action::Stop}},
  };
  for (const auto& c : cases) {
    CrashLoopRule rule;
    std::vector<Action> actions;
    for (auto at : c.crashes) actions.push_back(rule.crashed(kStart + at));
    EXPECT_EQ(actions, c.actions) << c.what;
  }
}

TEST(CrashLoopRule, AFreshLoadStartsTheCountOver) {
  CrashLoopRule rule;
  EXPECT_EQ(rule.crashed(kStart), CrashLoopRule::Action::Reload);
  EXPECT_EQ(rule.crashed(kStart + 1s), CrashLoopRule::Action::Stop);
  EXPECT_TRUE(rule.stopped());

  rule.freshLoad();  // Try again
  EXPECT_FALSE(rule.stopped());
  EXPECT_EQ(rule.crashed(kStart + 2s), CrashLoopRule::Action::Reload);
  // A fresh load before the second crash forgets the reload it followed.
  rule.freshLoad();
  EXPECT_EQ(rule.crashed(kStart + 3s), CrashLoopRule::Action::Reload);
  EXPECT_EQ(rule.crashed(kStart + 4s), CrashLoopRule::Action::Stop);
}

// ---- the responsiveness rule ----

TEST(HangRule, AsksOnlyOnceThePageHasBeenSilentLongEnough) {
  HangRule rule;
  EXPECT_EQ(rule.due(kStart + 1h), HangRule::Action::None);  // responsive: nothing to ask
  EXPECT_FALSE(rule.nextCheck());

  rule.becameUnresponsive(kStart);
  EXPECT_EQ(rule.nextCheck(), kStart + HangRule::kAskAfter);
  // A repeated report does not move the moment.
  rule.becameUnresponsive(kStart + 1s);
  EXPECT_EQ(rule.nextCheck(), kStart + HangRule::kAskAfter);
  EXPECT_EQ(rule.due(kStart + HangRule::kAskAfter - 1ms), HangRule::Action::None);
  EXPECT_EQ(rule.due(kStart + HangRule::kAskAfter), HangRule::Action::Ask);
  EXPECT_TRUE(rule.asking());
  // Asked once: not again while the question is open.
  EXPECT_EQ(rule.due(kStart + 1h), HangRule::Action::None);
  EXPECT_FALSE(rule.nextCheck());
}

TEST(HangRule, WaitAsksAgainOnlyAfterAnotherStretchOfSilence) {
  HangRule rule;
  rule.becameUnresponsive(kStart);
  auto asked = kStart + HangRule::kAskAfter;
  ASSERT_EQ(rule.due(asked), HangRule::Action::Ask);
  auto waited = asked + 5s;
  rule.waitChosen(waited);
  EXPECT_FALSE(rule.asking());
  EXPECT_EQ(rule.nextCheck(), waited + HangRule::kAskAgainAfter);
  EXPECT_EQ(rule.due(waited + HangRule::kAskAgainAfter - 1ms), HangRule::Action::None);
  EXPECT_EQ(rule.due(waited + HangRule::kAskAgainAfter), HangRule::Action::Ask);
}

TEST(HangRule, ThePageComingBackTakesTheQuestionAwayOrCancelsIt) {
  struct Case {
    const char* what;
    std::function<void(HangRule&)> before;
    HangRule::Action comingBack;
  };
  const Case cases[] = {
      {"responsive all along", [](HangRule&) {}, HangRule::Action::None},
      {"silent, not asked yet", [](HangRule& r) { r.becameUnresponsive(kStart); },
       HangRule::Action::None},
      {"asking",
       [](HangRule& r) {
         r.becameUnresponsive(kStart);
         r.due(kStart + 1h);
       },
       HangRule::Action::TakeQuestionAway},
      {"waiting after Wait",
       [](HangRule& r) {
         r.becameUnresponsive(kStart);
         r.due(kStart + 1h);
         r.waitChosen(kStart + 1h);
       },
       HangRule::Action::None},
  };
  for (const auto& c : cases) {
    HangRule rule;
    c.before(rule);
    EXPECT_EQ(rule.becameResponsive(), c.comingBack) << c.what;
    // Nothing is left to ask, ever, until the page is silent again.
    EXPECT_FALSE(rule.nextCheck()) << c.what;
    EXPECT_EQ(rule.due(kStart + 10h), HangRule::Action::None) << c.what;
  }
}

// ---- the service, in an application with one window ----

// The test holds the clock and the timer: it sees each wait asked for and fires it itself.
class WebContentService : public ::testing::Test {
 protected:
  struct Scheduled {
    std::chrono::milliseconds wait;
    std::function<void()> fire;
  };

  WebContentService()
      : test(test::TestContext()
                 .frontEnd("https://dovraapp.io/")
                 .window(test::windowSettings())
                 .build()) {
    test.registerServices({web_content::makeWebContentService({
        .now = [this] { return now; },
        .after =
            [this](App&, std::chrono::milliseconds wait, std::function<void()> fire) {
              scheduled.push_back({wait, std::move(fire)});
            },
    })});
  }

  // Moves the clock on by the last wait asked for and fires it.
  void fireLast() {
    ASSERT_FALSE(scheduled.empty());
    auto last = scheduled.back();
    now += last.wait;
    last.fire();
  }

  test::TestApp test;
  Clock::time_point now = kStart;
  std::vector<Scheduled> scheduled;
};

constexpr const char* kPage = "https://dovraapp.io/app?tab=2#inbox";

TEST_F(WebContentService, OneCrashReloadsAndASecondSoonAfterShowsTheStoppedPage) {
  test.run([&](test::FakeWindow& main) {
    main.loadUrl(kPage);
    main.crashContent();
    EXPECT_EQ(main.reloads, 1);
    EXPECT_TRUE(main.failurePages.empty());

    now += 5s;
    main.crashContent();
    EXPECT_EQ(main.reloads, 1);
    ASSERT_EQ(main.failurePages.size(), 1u);
    EXPECT_EQ(main.failurePages[0].failedUrl, kPage);
    const auto& html = main.failurePages[0].html;
    EXPECT_NE(html.find(web_content::kStoppedSentence), std::string::npos);
    EXPECT_NE(html.find("Try again"), std::string::npos);
    // It does not try again by itself, and says nothing of the kind.
    EXPECT_EQ(html.find("by itself"), std::string::npos);
    EXPECT_TRUE(scheduled.empty());
    EXPECT_TRUE(test.app.showsLoadFailurePage("main"));

    // The stopped page's own process ending changes nothing: no reload storm.
    main.crashContent();
    EXPECT_EQ(main.reloads, 1);
    EXPECT_EQ(main.failurePages.size(), 1u);
  });
}

TEST_F(WebContentService, TryAgainOrALinkStartsTheCountOver) {
  test.run([&](test::FakeWindow& main) {
    main.crashContent();
    main.crashContent();
    ASSERT_EQ(main.failurePages.size(), 1u);

    // Try again: the page commits a document of its own again.
    main.commit(kPage);
    EXPECT_FALSE(test.app.showsLoadFailurePage("main"));
    main.crashContent();
    EXPECT_EQ(main.reloads, 2);

    // A link opened after the reload: the next crash reloads again.
    auto opened = RunEvent::of(RunEvent::Kind::Opened);
    test.app.dispatch(opened);
    main.crashContent();
    EXPECT_EQ(main.reloads, 3);
    EXPECT_EQ(main.failurePages.size(), 1u);
  });
}

TEST_F(WebContentService, AnUnresponsivePageGetsTheQuestionAndReloadLoadsItInANewProcess) {
  test.run([&](test::FakeWindow& main) {
    main.loadUrl(kPage);
    main.reportResponsive(false);
    ASSERT_EQ(scheduled.size(), 1u);
    EXPECT_EQ(scheduled[0].wait, HangRule::kAskAfter);
    EXPECT_TRUE(main.prompts.empty());
    fireLast();
    ASSERT_EQ(main.prompts.size(), 1u);
    EXPECT_EQ(main.prompts[0].message, "dovra isn't responding");
    EXPECT_NE(main.prompts[0].detail.find("come back by itself"), std::string::npos);
    EXPECT_EQ(main.prompts[0].waitLabel, "Wait");
    EXPECT_EQ(main.prompts[0].reloadLabel, "Reload");

    main.answerPrompt(UnresponsiveChoice::Reload);
    EXPECT_EQ(main.freshProcessLoads, std::vector<std::string>{kPage});
    EXPECT_EQ(main.reloads, 0);
    // The new process answers; a later silence starts from the beginning.
    main.reportResponsive(true);
    EXPECT_EQ(main.promptsDismissed, 0);
  });
}

TEST_F(WebContentService, WaitAsksAgainAfterAnotherStretchAndThePageComingBackEndsIt) {
  test.run([&](test::FakeWindow& main) {
    main.reportResponsive(false);
    fireLast();
    main.answerPrompt(UnresponsiveChoice::Wait);
    ASSERT_EQ(scheduled.size(), 2u);
    EXPECT_EQ(scheduled.back().wait, HangRule::kAskAgainAfter);
    fireLast();
    EXPECT_EQ(main.prompts.size(), 2u);

    // The page answers again: the open question goes by itself and nothing is reloaded.
    main.reportResponsive(true);
    EXPECT_EQ(main.promptsDismissed, 1);
    EXPECT_TRUE(main.freshProcessLoads.empty());
    EXPECT_EQ(main.reloads, 0);
  });
}

TEST_F(WebContentService, ACheckOvertakenByThePageComingBackAsksNothing) {
  test.run([&](test::FakeWindow& main) {
    main.reportResponsive(false);
    main.reportResponsive(true);
    fireLast();
    EXPECT_TRUE(main.prompts.empty());

    // Silent again: only the newest check counts.
    main.reportResponsive(false);
    scheduled.front().fire();
    EXPECT_TRUE(main.prompts.empty());
    fireLast();
    EXPECT_EQ(main.prompts.size(), 1u);
  });
}

TEST_F(WebContentService, ACrashWhileAskingTakesTheQuestionAwayAndReloads) {
  test.run([&](test::FakeWindow& main) {
    main.reportResponsive(false);
    fireLast();
    ASSERT_TRUE(main.openPrompt);
    main.crashContent();
    EXPECT_EQ(main.promptsDismissed, 1);
    EXPECT_EQ(main.reloads, 1);
  });
}

}  // namespace
}  // namespace dovra
