// Deep-link return: the navigation target, the script, and the hook at the ready event.
#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include <optional>
#include <string>
#include <vector>

#include "deep_link/deep_link.h"
#include "deep_link/deep_link_return.h"
#include "events/events.h"
#include "kernel/process_exit.h"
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

TEST(DeepLinkReturnTarget, ScriptCarriesTheTargetAsAJsonString) {
  EXPECT_EQ(locationReplaceScript("http://h/?a=\"b\\c\n"),
            R"(window.location.replace("http://h/?a=\"b\\c\n");)");
}

class DeepLinkReturnTest : public ::testing::Test {
 protected:
  EventTestApp test{{makeEventService(), makeDeepLinkService()}};

  void deliver(const std::vector<std::string>& urls) {
    RunEvent event;
    event.kind = RunEvent::Kind::Opened;
    event.urls = parseOpenedUrls(urls);
    test.app.dispatch(event);
  }
};

TEST_F(DeepLinkReturnTest, ALinkSendsTheMainWindowToTheFrontEndAndFocusesIt) {
  test.run(
      [&](FakeWindow& main) {
        main.visible = true;
        deliver({"dovra://auth/callback?code=a%22b#state"});
        ASSERT_THAT(main.evaluated, ElementsAre(locationReplaceScript(std::string(kFrontEndUrl) +
                                                                      "?code=a%22b#state")));
        EXPECT_EQ(main.focusRequests, 1);
        EXPECT_TRUE(main.focused);
      },
      makeDeepLinkReturnHook());
}

TEST_F(DeepLinkReturnTest, AMinimizedWindowNavigatesButStaysMinimized) {
  test.run(
      [&](FakeWindow& main) {
        main.minimized = true;
        deliver({"dovra://auth/callback?code=1"});
        EXPECT_EQ(main.evaluated.size(), 1u);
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
        EXPECT_THAT(main.evaluated, IsEmpty());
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
