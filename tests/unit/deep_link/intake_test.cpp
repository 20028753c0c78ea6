// Deep-link intake: links in, the "deep-link://new-url" event, the current links, commands.
#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include <optional>
#include <string>
#include <vector>

#include "deep_link/deep_link.h"
#include "events/events.h"
#include "events/events_notices.h"
#include "kernel/page_notice.h"
#include "os/conventions.h"
#include "platform/bridge_world_script.h"
#include "unit/events/event_test_app.h"

namespace dovra {
namespace {

using test::EventTestApp;
using test::FakeWindow;
using ::testing::ElementsAre;
using ::testing::IsEmpty;

// Serializes links for comparison. Absent links and an empty list both come out as an empty
// vector, so a check that must tell them apart has to look at the optional itself.
std::vector<std::string> hrefs(const std::optional<std::vector<url::Url>>& links) {
  std::vector<std::string> out;
  if (links)
    for (const auto& link : *links) out.push_back(link.href());
  return out;
}

// Builds the event the way a delivery does, through parseOpenedUrls. Texts that do not parse are
// dropped here, so the event may carry fewer links than were passed in, or none.
RunEvent opened(const std::vector<std::string>& urls) {
  RunEvent event;
  event.kind = RunEvent::Kind::Opened;
  event.urls = parseOpenedUrls(urls);
  return event;
}

TEST(DeepLinkArguments, OnlyLinksOfTheDeepLinkSchemesAfterTheProgram) {
  const std::vector<std::string> schemes{"dovra"};
  // The first element is skipped as the program even though it looks like a link. Schemes compare
  // without regard to case, yet the argument comes back as it was written. "dovra-other" and
  // "dovr" show that the whole scheme has to match, not a prefix.
  EXPECT_THAT(urlArgumentsOf({"dovra://not-the-program", "--verbose",
                              "dovra://auth/callback?code=1", "relative/path", "/abs/path",
                              "https://x.test/", "", "DOVRA://auth/callback#upper",
                              // Parse as URLs, but are no links to the application.
                              "localhost:8080", "C:/x", "foo:bar", "file:///etc/passwd",
                              "dovra-other://x", "dovr://x"},
                             schemes),
              ElementsAre("dovra://auth/callback?code=1", "DOVRA://auth/callback#upper"));
  // An empty argument list has no program entry to skip and must still be handled. Without
  // schemes, no argument can qualify.
  EXPECT_THAT(urlArgumentsOf({}, schemes), IsEmpty());
  EXPECT_THAT(urlArgumentsOf({"dovra", "dovra://x"}, {}), IsEmpty());
}

TEST(DeepLinkPayload, DecodesOnlyArraysOfAbsoluteUrlTexts) {
  auto links = decodeLinkList(R"(["dovra://a/b?c#d","https://x.test"])");
  ASSERT_TRUE(links);
  EXPECT_THAT(hrefs(links), ElementsAre("dovra://a/b?c#d", "https://x.test/"));
  // An empty array is a valid payload: the result is present but holds no links, unlike the
  // failures below.
  EXPECT_TRUE(decodeLinkList("[]"));
  // One bad element rejects the whole list, as in [1] or the array ending in null. This is
  // stricter than parseOpenedUrls, which drops the bad text and keeps the rest.
  for (const char* bad : {"", "nope", "{\"a\":1}", "\"dovra://a\"", "[1]", "[\"dovra://a\", null]",
                          "[\"not a url\"]", "[\"/relative\"]", "[\"dovra://a\""}) {
    EXPECT_FALSE(decodeLinkList(bad)) << bad;
  }
}

class DeepLinkIntakeTest : public ::testing::Test {
 protected:
  // Used to call commands, and separate from the instance given to the application below. The
  // commands still see the dispatched links because the current links live in the application's
  // state, not in the service object.
  Service deepLink = makeDeepLinkService();
  EventTestApp test{{makeEventService(), makeDeepLinkService()}};
  // Dereferences the lookup directly, so it relies on the deep-link service being among those the
  // fixture's application was built with.
  DeepLinkState& state() { return *test.app.state().find<DeepLinkState>(); }
};

TEST_F(DeepLinkIntakeTest, RaisesTheEventBeforeReplacingTheCurrentLinks) {
  test.run([&](FakeWindow& main) {
    // With a page listener recorded, each raised event leaves one script in bridgeEvaluated. The
    // callback below reads that count to tell whether the event has already gone out.
    eventsOf(test.app).recordPageListener("main", "deep-link://new-url", 40, EventTarget::any());
    std::vector<std::string> log;
    subscribeOpenedLinks(test.app, [&](std::vector<url::Url> links) {
      // Pages were handed the event first; the current links are still the previous ones.
      log.push_back(std::to_string(main.bridgeEvaluated.size()) + " scripts; current " +
                    nlohmann::json(hrefs(state().currentLinks())).dump() + "; got " +
                    nlohmann::json(hrefs(links)).dump());
    });

    test.app.dispatch(opened({"dovra://auth/callback?code=1#s", "not a url", "HTTPS://X.test"}));
    test.app.dispatch(opened({"dovra://second"}));

    // The script count has already gone up while the current links still hold the previous
    // request, empty the first time. This fixes the order: raise the event, call the subscribers,
    // then replace the links.
    EXPECT_THAT(
        log,
        ElementsAre(
            R"(1 scripts; current []; got ["dovra://auth/callback?code=1#s","https://x.test/"])",
            R"(2 scripts; current ["dovra://auth/callback?code=1#s","https://x.test/"]; got ["dovra://second"])"));
    EXPECT_EQ(main.bridgeEvaluated[0],
              platform::bridgeWorldScript(
                  platform::BridgeDelivery::Notice, "",
                  pageNotice(PageNotice::Event,
                             deliveryText("deep-link://new-url",
                                          R"(["dovra://auth/callback?code=1#s","https://x.test/"])",
                                          {40}))));
    // The second request replaces the first one's links instead of adding to them.
    EXPECT_THAT(hrefs(state().currentLinks()), ElementsAre("dovra://second"));
  });
}

TEST_F(DeepLinkIntakeTest, CurrentLinksAreNullUntilTheFirstRequestThenEvenAnEmptyListCounts) {
  test.run([&](FakeWindow&) {
    // Null means that no request has arrived yet. After the first one the answer is an array, even
    // when it is empty.
    EXPECT_TRUE(test.call(deepLink, "get_current")->value.is_null());
    std::vector<std::string> payloads;
    eventsOf(test.app).listen(
        "deep-link://new-url", EventTarget::app(),
        [&](uint32_t, const std::string& payload) { payloads.push_back(payload); });

    // Nothing in this request parses, yet the event is still raised with "[]", and get_current
    // changes from null to an empty array.
    test.app.dispatch(opened({"::not a url::"}));
    EXPECT_THAT(payloads, ElementsAre("[]"));
    EXPECT_EQ(test.call(deepLink, "get_current")->value, nlohmann::json::array());

    test.app.dispatch(opened({"dovra://x/?q=%20#f", "mailto:someone@x.test"}));
    auto answer = test.call(deepLink, "get_current");
    ASSERT_TRUE(answer && answer->ok);
    EXPECT_EQ(answer->value, nlohmann::json({"dovra://x/?q=%20#f", "mailto:someone@x.test"}));
  });
}

TEST_F(DeepLinkIntakeTest, OpenedUrlsArePostedToTheLoopNotDeliveredInline) {
  test.run([&](FakeWindow&) {
    std::vector<std::string> payloads;
    eventsOf(test.app).listen(
        "deep-link://new-url", EventTarget::any(),
        [&](uint32_t, const std::string& payload) { payloads.push_back(payload); });
    // The call only queues work, so the payload list is still empty right after it. The event is
    // raised once runPending turns the loop, without the text that failed to parse.
    postOpenedUrls(test.app, {"dovra://a", "bad url"});
    EXPECT_THAT(payloads, IsEmpty());
    test.platform.runPending();
    EXPECT_THAT(payloads, ElementsAre(R"(["dovra://a"])"));
  });
}

TEST(DeepLinkLaunch, UrlArgumentsOfTheFirstLaunchArriveOnceTheApplicationRuns) {
  // The arguments hold the program, a flag and one link. The listener is added before run, so it
  // is in place when the launch link is raised.
  EventTestApp test(
      {makeEventService(), makeDeepLinkService()},
      ProcessEnvironment{{"/usr/bin/dovra", "--x", "dovra://auth/callback?code=7"}, "/"});
  std::vector<std::string> payloads;
  eventsOf(test.app).listen(
      "deep-link://new-url", EventTarget::any(),
      [&](uint32_t, const std::string& payload) { payloads.push_back(payload); });
  test.run([&](FakeWindow&) {});
#if defined(__APPLE__)
  // On Apple platforms the system delivers links to the application itself, so a link among the
  // arguments is not raised.
  EXPECT_THAT(payloads, IsEmpty());
#else
  EXPECT_THAT(payloads, ElementsAre(R"(["dovra://auth/callback?code=7"])"));
#endif
}

// Before the ready event there is no window, listener or page to take a link: links of the
// launch itself, links the system delivers and hand-overs are held, then raised in order.
TEST(DeepLinkLaunch, LinksArrivingBeforeTheReadyEventAreRaisedInOrderRightAfterIt) {
  EventTestApp test({makeEventService(), makeDeepLinkService()},
                    ProcessEnvironment{{"/usr/bin/dovra", "dovra://argument"}, "/"});
  std::vector<std::string> log;
  eventsOf(test.app).listen("deep-link://new-url", EventTarget::any(),
                            [&](uint32_t, const std::string& payload) { log.push_back(payload); });
  // Drives the delegate by hand so that links arrive on both sides of onReady, by system delivery
  // and by hand-over.
  test.platform.scenario = [&](test::FakePlatform& fake, platform::ApplicationDelegate& delegate) {
    delegate.onOpenedUrls({"dovra://system-1"});
    postOpenedUrls(test.app, {"dovra://handed-over"});
    // Runs the posted hand-over while the application is not ready yet. It must join the held
    // links, which the empty log below confirms.
    fake.runPending();
    delegate.onOpenedUrls({"dovra://system-2"});
    EXPECT_THAT(log, IsEmpty());
    delegate.onReady();
    delegate.onOpenedUrls({"dovra://after"});
    fake.runPending();
  };
  test.app.run({}, [&](App&, const RunEvent& event) {
    // Logs the ready event into the same list as the payloads, so that one comparison covers the
    // order of both.
    if (event.kind == RunEvent::Kind::Ready) log.push_back("ready");
  });

  std::vector<std::string> expected{"ready"};
  // Where links arrive as launch arguments, the launch link comes ahead of those delivered later,
  // though still after "ready".
  if (os::linkArrival() == os::LinkArrival::LaunchArguments)
    expected.push_back(R"(["dovra://argument"])");
  // Held links are not merged: each arrival keeps its own event, with a one-element array as
  // payload.
  for (const char* link :
       {"dovra://system-1", "dovra://handed-over", "dovra://system-2", "dovra://after"})
    expected.push_back(nlohmann::json::array({link}).dump());
  EXPECT_EQ(log, expected);
}

TEST(DeepLinkLaunch, ALaunchWithoutUrlArgumentsRaisesNothing) {
  EventTestApp test({makeEventService(), makeDeepLinkService()},
                    ProcessEnvironment{{"/usr/bin/dovra", "--flag"}, "/"});
  int events = 0;
  eventsOf(test.app).listen("deep-link://new-url", EventTarget::any(),
                            [&](uint32_t, const std::string&) { ++events; });
  test.run([&](FakeWindow&) {});
  EXPECT_EQ(events, 0);
  // No value at all, as opposed to an empty list: a launch without links does not count as a
  // request.
  EXPECT_FALSE(test.app.state().find<DeepLinkState>()->currentLinks());
}

TEST_F(DeepLinkIntakeTest, RegistrationCommandsReadTheProtocolThenAnswerUnsupported) {
  test.run([&](FakeWindow&) {
    // The missing key is reported before the platform answer, so a caller that leaves out the
    // protocol sees an argument error and not "unsupported platform".
    for (const std::string command : {"register", "unregister", "is_registered"}) {
      auto missing = test.call(deepLink, command);
      ASSERT_TRUE(missing);
      EXPECT_FALSE(missing->ok);
      EXPECT_EQ(missing->value, "invalid args `protocol` for command `" + command + "`: command " +
                                    command + " missing required key protocol");
      auto given = test.call(deepLink, command, {{"protocol", "dovra"}});
      ASSERT_TRUE(given);
      EXPECT_FALSE(given->ok);
      EXPECT_EQ(given->value, "unsupported platform");
    }
  });
}

}  // namespace
}  // namespace dovra
