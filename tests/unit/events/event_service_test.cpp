// The "event" service's commands and run-event handler, on the platform fake.
#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include "events/events.h"
#include "events/events_notices.h"
#include "kernel/page_notice.h"
#include "platform/bridge_world_script.h"
#include "unit/events/event_test_app.h"

namespace dovra {
namespace {

using test::EventTestApp;
using test::FakeWindow;
using ::testing::ElementsAre;
using ::testing::HasSubstr;
using ::testing::IsEmpty;

nlohmann::json listenArgs(const std::string& event, uint32_t handler = 77) {
  // In nlohmann's brace syntax, a list made up of pairs that start with a string becomes an
  // object, so the nested braces give {"kind":"Any"} and not an array.
  return {{"event", event}, {"target", {{"kind", "Any"}}}, {"handler", handler}};
}

// What the bridge's world of a test call's document is handed: an event for its listeners,
// a listener to record.
std::string delivery(std::string_view event, std::string_view payload,
                     const std::vector<uint32_t>& ids) {
  // The payload is JSON text that is already serialized, so callers pass "null" or "5" and not a
  // value.
  return platform::bridgeWorldScript(
      platform::BridgeDelivery::Notice, "",
      pageNotice(PageNotice::Event, deliveryText(event, payload, ids)));
}
std::string listener(std::string_view event, uint32_t id, const EventTarget& target,
                     uint32_t handler) {
  // Expected scripts are built with the same helpers the service's headers offer, so a comparison
  // checks the event, id, target and handler. The JSON layout itself is pinned by a literal in the
  // first listen test.
  return platform::bridgeWorldScript(
      platform::BridgeDelivery::Notice, "",
      pageNotice(PageNotice::Listen, listenNotice(event, id, target, handler)));
}

class EventServiceTest : public ::testing::Test {
 protected:
  // Receives the command calls, while the application below is built with its own instance.
  // Listeners and ids belong to the application, so both work on the same ones.
  Service events = makeEventService();
  EventTestApp test{{makeEventService()}};
  EventSystem& system() { return eventsOf(test.app); }
};

TEST_F(EventServiceTest, ListenHandsThePageItsListenerThenRecordsItAndAnswersTheId) {
  test.run([&](FakeWindow& main) {
    // Takes id 0 first, which shows that native and page listeners draw from one counter: the
    // page's listener then gets 1.
    system().listen("deep-link://new-url", EventTarget::app(), [](uint32_t, const std::string&) {});
    // 4000000000 is above the largest signed 32-bit value, 2147483647, but fits an unsigned one. A
    // conversion through a signed type would show up in the notice.
    auto answer = test.call(events, "listen", listenArgs("deep-link://new-url", 4000000000u));
    ASSERT_TRUE(answer && answer->ok);
    EXPECT_EQ(answer->value, 1);  // id 0 went to the native listener
    // To the calling document's bridge half alone, never as script in the shown document.
    EXPECT_THAT(main.bridgeEvaluated,
                ElementsAre(listener("deep-link://new-url", 1, EventTarget::any(), 4000000000u)));
    EXPECT_EQ(listenNotice("deep-link://new-url", 1, EventTarget::any(), 4000000000u),
              R"({"event":"deep-link://new-url","id":1,"target":{"kind":"Any"},)"
              R"("handlerId":4000000000})");
    // The id is also recorded under the window's label and the event name, which is how later
    // emits find the page's listener.
    EXPECT_THAT(system().pageListenerIds("main", "deep-link://new-url"), ElementsAre(1u));
  });
}

TEST_F(EventServiceTest, BadEventNamesAreRejectedWithTheRuleByEveryCommand) {
  test.run([&](FakeWindow& main) {
    // Each command gets a name with a forbidden character: a space, a dot or an apostrophe. The
    // other arguments given are well formed, so the error can only be about the name.
    const std::vector<std::pair<std::string, nlohmann::json>> calls = {
        {"listen", listenArgs("a b")},
        {"unlisten", {{"event", "a.b"}, {"eventId", 1}}},
        {"emit", {{"event", "a'b"}}},
        {"emit_to", {{"target", {{"kind", "Any"}}}, {"event", "x y"}}},
    };
    for (const auto& [command, args] : calls) {
      auto answer = test.call(events, command, args);
      ASSERT_TRUE(answer) << command;
      EXPECT_FALSE(answer->ok);
      EXPECT_EQ(answer->value, "invalid args `event` for command `" + command +
                                   "`: Event name must include only alphanumeric characters, "
                                   "`-`, `/`, `:` and `_`.");
    }
    // A rejected call leaves no trace in the page: neither a listener nor an event is handed over.
    EXPECT_THAT(main.bridgeEvaluated, IsEmpty());
  });
}

TEST_F(EventServiceTest, ArgumentErrorsNameTheKey) {
  test.run([&](FakeWindow&) {
    struct Case {
      std::string command;
      nlohmann::json args;
      std::string error;
    };
    // Covers three kinds of failure: a missing key, a value of the wrong range and a target that
    // does not decode. A handler of -1 is refused instead of wrapping to a large unsigned number,
    // and the decoder's own text follows the common prefix.
    const std::vector<Case> cases = {
        {"listen",
         {{"event", "e"}, {"handler", 1}},
         "invalid args `target` for command `listen`: command listen missing required key target"},
        {"listen",
         {{"event", "e"}, {"target", {{"kind", "Any"}}}, {"handler", -1}},
         "invalid args `handler` for command `listen`: invalid value: integer `-1`, expected an "
         "unsigned integer"},
        {"unlisten",
         {{"event", "e"}},
         "invalid args `eventId` for command `unlisten`: command unlisten missing required key "
         "eventId"},
        {"emit_to",
         {{"event", "e"}, {"target", {{"kind", "Window"}}}},
         "invalid args `target` for command `emit_to`: missing field `label`"},
        {"emit", nlohmann::json::object(),
         "invalid args `event` for command `emit`: command emit missing required key event"},
    };
    for (const auto& c : cases) {
      auto answer = test.call(events, c.command, c.args);
      // Checks that there is an answer at all before reading it, since the call returns an
      // optional-like result.
      ASSERT_TRUE(answer) << c.command;
      EXPECT_FALSE(answer->ok);
      EXPECT_EQ(answer->value, c.error);
    }
  });
}

TEST_F(EventServiceTest, EmptyEventNameIsAccepted) {
  test.run([&](FakeWindow&) {
    // Follows from the name rule: with no characters there is nothing to forbid, so the command
    // must not add an emptiness check of its own.
    auto answer = test.call(events, "listen", listenArgs(""));
    ASSERT_TRUE(answer);
    EXPECT_TRUE(answer->ok);
  });
}

TEST_F(EventServiceTest, PageEmitsReachPageListenersThenNativeOnes) {
  test.run([&](FakeWindow& main) {
    ASSERT_TRUE(test.call(events, "listen", listenArgs("chat"))->ok);
    // Listening has already handed the page one script. Clearing it leaves the counts below to the
    // emit alone.
    main.bridgeEvaluated.clear();
    size_t scriptsBeforeNative = 0;
    system().listen("chat", EventTarget::any(), [&](uint32_t, const std::string& payload) {
      // Samples the script count from inside the native callback. A value of 1 means the page had
      // been handed the event by then; 0 would mean the native listener ran first.
      scriptsBeforeNative = main.bridgeEvaluated.size();
      EXPECT_EQ(payload, R"({"text":"hi"})");
    });

    auto answer = test.call(events, "emit", {{"event", "chat"}, {"payload", {{"text", "hi"}}}});
    ASSERT_TRUE(answer && answer->ok);
    EXPECT_TRUE(answer->value.is_null());
    ASSERT_EQ(main.bridgeEvaluated.size(), 1u);
    // The id is 0 because the page listened first here; the native listener took the next one.
    EXPECT_EQ(main.bridgeEvaluated[0], delivery("chat", R"({"text":"hi"})", {0}));
    EXPECT_EQ(scriptsBeforeNative, 1u);
  });
}

TEST_F(EventServiceTest, EmitToReachesOnlyMatchingListenersAndUnlistenStopsDeliveries) {
  test.run([&](FakeWindow& main) {
    // Two listeners for the same event that differ only in target, so the ids in a delivery show
    // which of them matched.
    auto appOnly = listenArgs("e");
    appOnly["target"] = {{"kind", "App"}};
    auto windowMain = listenArgs("e");
    windowMain["target"] = {{"kind", "Window"}, {"label", "main"}};
    uint32_t appId = test.call(events, "listen", appOnly)->value;
    uint32_t windowId = test.call(events, "listen", windowMain)->value;

    // AnyLabel "main" matches the Window "main" listener but not the App one. No payload is given,
    // and it arrives as "null".
    ASSERT_TRUE(test.call(events, "emit_to",
                          {{"target", {{"kind", "AnyLabel"}, {"label", "main"}}}, {"event", "e"}})
                    ->ok);
    EXPECT_EQ(main.bridgeEvaluated.back(), delivery("e", "null", {windowId}));

    ASSERT_TRUE(test.call(events, "unlisten", {{"event", "e"}, {"eventId", windowId}})->ok);
    // Once the window listener is gone, an emit to Window "main" matches nobody, since App has no
    // label. The unchanged count shows that no script is sent for an empty set of ids.
    size_t before = main.bridgeEvaluated.size();
    ASSERT_TRUE(test.call(events, "emit_to",
                          {{"target", {{"kind", "Window"}, {"label", "main"}}}, {"event", "e"}})
                    ->ok);
    EXPECT_EQ(main.bridgeEvaluated.size(), before);
    // A plain emit has no target filter, so the App listener that is still recorded receives it.
    ASSERT_TRUE(test.call(events, "emit", {{"event", "e"}, {"payload", 5}})->ok);
    EXPECT_EQ(main.bridgeEvaluated.back(), delivery("e", "5", {appId}));
  });
}

TEST_F(EventServiceTest, WindowDragsBecomePageEventsForTheWindowLabel) {
  test.run([&](FakeWindow& main) {
    auto args = listenArgs("shell://drag-drop");
    // Listens as a webview with the window's label, while the native listener further down uses
    // the Window kind. Both hear drags, although the two kinds do not match each other.
    args["target"] = {{"kind", "Webview"}, {"label", "main"}};
    uint32_t id = test.call(events, "listen", args)->value;
    // The position is floating point, so the whole number 40 is serialized as 40.0 in the expected
    // payload. The path keeps its space unescaped.
    platform::DragEvent drop{platform::DragStage::Dropped, {"/tmp/a b.png"}, 12.5, 40};
    main.callbacks.onDrag(drop);
    EXPECT_EQ(main.bridgeEvaluated.back(),
              delivery("shell://drag-drop",
                       R"({"paths":["/tmp/a b.png"],"position":{"x":12.5,"y":40.0}})", {id}));

    std::vector<std::string> native;
    system().listen("shell://drag-leave", EventTarget::window("main"),
                    [&](uint32_t, const std::string& payload) { native.push_back(payload); });
    // Leaving has its own event name and carries no data: the payload is "null", not an object
    // with empty paths and a zero position.
    main.callbacks.onDrag({platform::DragStage::Left, {}, 0, 0});
    EXPECT_THAT(native, ElementsAre("null"));
  });
}

}  // namespace
}  // namespace dovra
