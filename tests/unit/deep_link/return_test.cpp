// Deep-link return: the navigation target, which document may take it, and the hook at the
// ready event.
#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include <chrono>
#include <functional>
#include <optional>
#include <string>
#include <thread>
#include <vector>

#include "deep_link/deep_link.h"
#include "deep_link/deep_link_return.h"
#include "events/events.h"
#include "kernel/process_exit.h"
#include "kit/eventually.h"
#include "unit/events/event_test_app.h"

namespace dovra {
namespace {

using test::EventTestApp;
using test::FakeWindow;
using test::kFrontEndUrl;
using ::testing::ElementsAre;
using ::testing::IsEmpty;

// The target a "deep-link://new-url" payload leads to, or none when it is ignored.
std::optional<std::string> targetFor(const std::string& payload) {
  auto links = decodeLinkList(payload);
  if (!links) return std::nullopt;
  return returnTarget(*links, kFrontEndUrl);
}

struct TargetCase {
  std::string payload;
  std::optional<std::string> target;
};

TEST(DeepLinkReturnTarget, CarriesTheFirstLinksQueryAndFragmentOnly) {
  const std::string root = kFrontEndUrl;
  const std::vector<TargetCase> cases = {
      {R"(["dovra://auth/callback?code=a%22b#state"])", root + "?code=a%22b#state"},
      {R"(["dovra://auth/callback"])", root},
      {R"(["dovra://auth/callback?"])", root + "?"},
      {R"(["dovra://auth/callback#"])", root + "#"},
      {R"(["dovra://auth/callback?#"])", root + "?#"},
      {R"(["dovra://host:99/p/a/t/h?x=1"])", root + "?x=1"},
      // Serialized by the URL parser: a quote in the query is percent-encoded, in the
      // fragment too; a backslash stays as it is in both.
      {R"(["dovra://a?q=\"x\\y#f=\"z\\w"])", root + "?q=%22x\\y#f=%22z\\w"},
      {R"(["dovra://a?q=a b#c d"])", root + "?q=a%20b#c%20d"},
      {R"(["dovra://first?one#1","dovra://second?two#2"])", root + "?one#1"},
      // Ignored payloads.
      {"[]", std::nullopt},
      {"not json", std::nullopt},
      {R"({"url":"dovra://a?x"})", std::nullopt},
      {R"("dovra://a?x")", std::nullopt},
      {R"(["dovra://a?x", 3])", std::nullopt},
      {R"(["dovra://a?x", "no scheme"])", std::nullopt},
  };
  for (const auto& c : cases) EXPECT_EQ(targetFor(c.payload), c.target) << c.payload;
}

TEST(DeepLinkReturnTarget, OnlyADocumentOfTheFrontEndsOriginIsTheFrontEnds) {
  const std::string origin = "http://127.0.0.1:18471";
  const std::vector<std::pair<std::string, bool>> cases = {
      {"http://127.0.0.1:18471/", true},
      {"http://127.0.0.1:18471/inbox?x#y", true},
      {"http://127.0.0.1:18472/", false},
      {"https://127.0.0.1:18471/", false},
      {"http://localhost:18471/", false},
      {"https://evil.example/", false},
      {"about:blank", false},
      {"data:text/html,hi", false},
      {"", false},
  };
  for (const auto& [shown, frontEnd] : cases)
    EXPECT_EQ(showsFrontEnd(shown, origin), frontEnd) << shown;
}

class DeepLinkReturnTest : public ::testing::Test {
 protected:
  EventTestApp test{{makeEventService(), makeDeepLinkService()}};
  const std::string origin = "http://127.0.0.1:18471";

  void deliver(const std::vector<std::string>& urls) {
    RunEvent event;
    event.kind = RunEvent::Kind::Opened;
    event.urls = parseOpenedUrls(urls);
    test.app.dispatch(event);
  }
  // Runs what other threads posted to the loop until `condition` holds.
  bool eventually(const std::function<bool()>& condition) {
    return test::eventually([&] {
      test.platform.runPending(false);
      return condition();
    });
  }
};

TEST_F(DeepLinkReturnTest, AFrontEndDocumentReplacesItsOwnLocationThenTheWindowIsFocused) {
  test.run(
      [&](FakeWindow& main) {
        deliver({"dovra://auth/callback?code=a%22b#state"});
        // Asked of the shown document's bridge half, for the front end's origin only, with
        // the exact target; the focus request follows at once.
        ASSERT_EQ(main.locationReplacements.size(), 1u);
        EXPECT_EQ(main.locationReplacements[0].origin, origin);
        EXPECT_EQ(main.locationReplacements[0].target,
                  std::string(kFrontEndUrl) + "?code=a%22b#state");
        EXPECT_EQ(main.focusRequests, 1);
        EXPECT_TRUE(main.focused);
        main.locationReplacements[0].done(true);
        // Taken: the window is not navigated natively, not even after the wait.
        std::this_thread::sleep_for(kFrontEndReplaceWait + std::chrono::milliseconds(300));
        test.platform.runPending(false);
        EXPECT_THAT(main.freshProcessLoads, IsEmpty());
      },
      makeDeepLinkReturnHook());
}

TEST_F(DeepLinkReturnTest, AnyOtherDocumentNeverSeesTheTargetAndTheWindowLoadsItFresh) {
  test.run(
      [&](FakeWindow& main) {
        for (const char* foreign : {"https://evil.example/page", "about:blank",
                                    "http://127.0.0.1:18472/", "data:text/html,x"}) {
          main.loaded = {foreign};
          main.freshProcessLoads.clear();
          deliver({"dovra://auth/callback?code=1#s"});
          EXPECT_THAT(main.locationReplacements, IsEmpty()) << foreign;
          EXPECT_THAT(main.freshProcessLoads, ElementsAre(std::string(kFrontEndUrl) + "?code=1#s"))
              << foreign;
        }
        EXPECT_EQ(main.focusRequests, 4);
      },
      makeDeepLinkReturnHook());
}

TEST_F(DeepLinkReturnTest, ADocumentThatRefusesOrNeverAnswersIsReplacedByAFreshLoad) {
  test.run(
      [&](FakeWindow& main) {
        const std::string target = std::string(kFrontEndUrl) + "?code=2";
        // Refused: the document shown was replaced by one of another origin meanwhile.
        deliver({"dovra://auth/callback?code=2"});
        ASSERT_EQ(main.locationReplacements.size(), 1u);
        main.locationReplacements[0].done(false);
        EXPECT_THAT(main.freshProcessLoads, ElementsAre(target));
        // A late answer, or the wait running out, loads nothing more.
        std::this_thread::sleep_for(kFrontEndReplaceWait + std::chrono::milliseconds(300));
        test.platform.runPending(false);
        EXPECT_THAT(main.freshProcessLoads, ElementsAre(target));

        // No answer at all (the page hangs): loaded fresh once the wait is over, once.
        main.loaded.clear();
        main.freshProcessLoads.clear();
        deliver({"dovra://auth/callback?code=2"});
        ASSERT_EQ(main.locationReplacements.size(), 2u);
        EXPECT_THAT(main.freshProcessLoads, IsEmpty());
        ASSERT_TRUE(eventually([&] { return !main.freshProcessLoads.empty(); }));
        main.locationReplacements[1].done(false);
        main.locationReplacements[1].done(true);
        EXPECT_THAT(main.freshProcessLoads, ElementsAre(target));
      },
      makeDeepLinkReturnHook());
}

TEST_F(DeepLinkReturnTest, AMinimizedWindowNavigatesButStaysMinimized) {
  test.run(
      [&](FakeWindow& main) {
        main.minimized = true;
        deliver({"dovra://auth/callback?code=1"});
        EXPECT_EQ(main.locationReplacements.size(), 1u);
        EXPECT_EQ(main.focusRequests, 1);
        EXPECT_TRUE(main.minimized);
        EXPECT_FALSE(main.focused);
      },
      makeDeepLinkReturnHook());
}

TEST_F(DeepLinkReturnTest, BadPayloadsAndEmptyListsChangeNothing) {
  test.run(
      [&](FakeWindow& main) {
        auto& events = eventsOf(test.app);
        ASSERT_TRUE(events.emit("deep-link://new-url", {{"url", "dovra://a?x"}}).ok());
        ASSERT_TRUE(
            events.emit("deep-link://new-url", nlohmann::json::array({"dovra://a?x", 1})).ok());
        deliver({"not a url"});  // an empty list
        EXPECT_THAT(main.locationReplacements, IsEmpty());
        EXPECT_THAT(main.freshProcessLoads, IsEmpty());
        EXPECT_EQ(main.focusRequests, 0);
      },
      makeDeepLinkReturnHook());
}

TEST_F(DeepLinkReturnTest, ItsListenerTakesAnIdFromTheSharedCounter) {
  test.run(
      [&](FakeWindow&) {
        // The hook registered listener 0; the next listener, of a page or native, gets 1.
        EXPECT_EQ(eventsOf(test.app).takeListenerId(), 1u);
      },
      makeDeepLinkReturnHook());
}

// A missing state is a defect of the program: it ends as start-up failures do.
TEST(DeepLinkReturnHookDeathTest, EndsTheProcessWhenTheDeepLinkStateIsMissing) {
  GTEST_FLAG_SET(death_test_style, "threadsafe");
  EXPECT_EXIT(
      {
        EventTestApp test({makeEventService()});
        (void)makeDeepLinkReturnHook()(test.app);
      },
      ::testing::ExitedWithCode(kStartupFailureStatus),
      "dovra: the deep-link service's state was requested before it was stored");
}

}  // namespace
}  // namespace dovra
