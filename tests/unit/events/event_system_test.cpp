// The event hub: listener ids, the page-listener record, delivery order and re-entrancy.
#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include <string>
#include <thread>
#include <vector>

#include "events/events.h"
#include "events/events_notices.h"

namespace dovra {
namespace {

using ::testing::ElementsAre;
using ::testing::HasSubstr;
using ::testing::IsEmpty;

// Records, in one sequence, the scripts handed to web views and the native listener calls.
class EventSystemTest : public ::testing::Test {
 protected:
  // One log entry. For a page, detail is the whole delivery text; for a native listener it is the
  // payload as JSON text. Tests that register their own lambdas put free labels such as
  // "outer:first" in what.
  struct Step {
    std::string what;  // "page:<label>" or "native:<id>"
    std::string detail;
  };

  // The sender captures this and writes to steps, which is declared after events and so is built
  // later and destroyed earlier. It may therefore run only while a test body runs, not while the
  // hub is being constructed or destroyed.
  EventSystem events{[this](const std::string& label, const std::string& document,
                            std::string text) {
    // The "#" part appears only for a listener recorded with a document, so "page:main" and
    // "page:main#first" are different deliveries.
    steps.push_back({"page:" + label + (document.empty() ? "" : "#" + document), std::move(text)});
  }};
  std::vector<Step> steps;

  // The log uses the id passed to the callback, not the one listen returned, so comparing the two
  // shows that the hub hands each listener its own id.
  uint32_t nativeListener(const std::string& event, EventTarget target = EventTarget::any()) {
    return events.listen(event, std::move(target), [this](uint32_t id, const std::string& payload) {
      steps.push_back({"native:" + std::to_string(id), payload});
    });
  }
  uint32_t pageListener(const std::string& label, const std::string& event,
                        EventTarget target = EventTarget::any(), std::string document = {}) {
    // The id is taken first because recordPageListener does not assign one: it files the listener
    // under the number it is given.
    uint32_t id = events.takeListenerId();
    events.recordPageListener(label, event, id, std::move(target), std::move(document));
    return id;
  }
  std::vector<std::string> order() const {
    std::vector<std::string> whats;
    for (const auto& step : steps) whats.push_back(step.what);
    return whats;
  }
};

TEST_F(EventSystemTest, PageAndNativeListenersShareOneCounterStartingAtZero) {
  EXPECT_EQ(nativeListener("deep-link://new-url"), 0u);
  EXPECT_EQ(events.takeListenerId(), 1u);
  EXPECT_EQ(nativeListener("x"), 2u);
  EXPECT_EQ(events.takeListenerId(), 3u);
}

TEST_F(EventSystemTest, PagesGetTheirDeliveryScriptBeforeNativeListenersRun) {
  // The native listener registers first and gets id 0, yet it is expected last: pages go before
  // native listeners whatever the order of registration. The page listeners for "ping" get 1, 2
  // and 3.
  uint32_t native = nativeListener("ping");
  uint32_t first = pageListener("main", "ping");
  uint32_t second = pageListener("main", "ping");
  uint32_t other = pageListener("other", "ping");
  pageListener("main", "pong");

  ASSERT_TRUE(events.emit("ping", {{"n", 1}}).ok());

  EXPECT_THAT(order(), ElementsAre("page:main", "page:other", "native:" + std::to_string(native)));
  // Two listeners in one web view cost one script that names both ids, here [1,2]. The "pong"
  // listener, id 4, must not appear in it.
  EXPECT_EQ(steps[0].detail, deliveryText("ping", R"({"n":1})", {first, second}));
  EXPECT_EQ(steps[1].detail, deliveryText("ping", R"({"n":1})", {other}));
  EXPECT_EQ(steps[2].detail, R"({"n":1})");
}

TEST_F(EventSystemTest, DeliveriesCarryTheEventThePayloadAndTheIds) {
  // The payload is placed in the text as JSON, not as a quoted string, so the page reads an array
  // here.
  EXPECT_EQ(deliveryText("deep-link://new-url", R"(["dovra://a?b#c"])", {4, 7}),
            R"({"event":"deep-link://new-url","payload":["dovra://a?b#c"],"ids":[4,7]})");
}

TEST_F(EventSystemTest, EachDocumentGetsOnlyItsOwnListenersEvents) {
  // The window showed one document, then another: the first one's listeners are still on
  // record, but their deliveries name that document, which the bridge's script of the
  // second one ignores.
  uint32_t early = pageListener("main", "e", EventTarget::any(), "first");
  // These two share a document and so share one delivery with ids [1,2], while the listener of
  // "first" gets its own with [0].
  uint32_t late = pageListener("main", "e", EventTarget::any(), "second");
  uint32_t late2 = pageListener("main", "e", EventTarget::any(), "second");
  ASSERT_TRUE(events.emit("e", 1).ok());
  EXPECT_THAT(order(), ElementsAre("page:main#first", "page:main#second"));
  EXPECT_EQ(steps[0].detail, deliveryText("e", "1", {early}));
  EXPECT_EQ(steps[1].detail, deliveryText("e", "1", {late, late2}));
}

TEST_F(EventSystemTest, MissingPayloadTravelsAsNull) {
  nativeListener("ping");
  ASSERT_TRUE(events.emit("ping", nullptr).ok());
  ASSERT_EQ(steps.size(), 1u);
  // The text is the four letters null, not an empty string, so a listener can parse each payload
  // as JSON.
  EXPECT_EQ(steps[0].detail, "null");
}

TEST_F(EventSystemTest, EmitToIncludesOnlyMatchingListeners) {
  // A listener for any target also hears an event aimed at one window. The webview listener below
  // has the same label "main" but another kind of target, so kind and label must both match.
  uint32_t anyListener = pageListener("main", "e", EventTarget::any());
  uint32_t windowListener = pageListener("main", "e", EventTarget::window("main"));
  pageListener("main", "e", EventTarget::webview("main"));
  pageListener("main", "e", EventTarget::app());
  pageListener("other", "e", EventTarget::window("other"));
  nativeListener("e", EventTarget::app());
  uint32_t nativeWindow = nativeListener("e", EventTarget::window("main"));

  ASSERT_TRUE(events.emitTo(EventTarget::window("main"), "e", 1).ok());

  EXPECT_THAT(order(), ElementsAre("page:main", "native:" + std::to_string(nativeWindow)));
  EXPECT_EQ(steps[0].detail, deliveryText("e", "1", {anyListener, windowListener}));
}

TEST_F(EventSystemTest, EmitToAllIgnoresListenerTargets) {
  pageListener("main", "e", EventTarget::app());
  pageListener("main", "e", EventTarget::webview("elsewhere"));
  nativeListener("e", EventTarget::window("nowhere"));
  ASSERT_TRUE(events.emit("e", 1).ok());
  // Two steps for three listeners: the two page listeners of "main" share one script, and the
  // native listener adds its own call.
  EXPECT_EQ(steps.size(), 2u);
}

TEST_F(EventSystemTest, InvalidNameFailsAndDeliversNothing) {
  // Both listeners use the very name that is raised, so an empty log at the end is not just a lack
  // of listeners.
  nativeListener("a b");
  pageListener("main", "a b");
  auto raised = events.emit("a b", 1);
  ASSERT_FALSE(raised.ok());
  EXPECT_EQ(raised.error(), "only alphanumeric, '-', '/', ':', '_' permitted for event names: a b");
  EXPECT_FALSE(events.emitTo(EventTarget::app(), "a.b", 1).ok());
  EXPECT_THAT(steps, IsEmpty());
}

TEST_F(EventSystemTest, ForgettingAPageListenerRemovesItFromEveryWebview) {
  uint32_t id = pageListener("main", "e");
  // The same id is filed under a second label by hand. forgetPageListener takes no label, so it
  // has to look through the web views for the id.
  events.recordPageListener("other", "e", id, EventTarget::any());
  uint32_t kept = pageListener("main", "e");

  events.forgetPageListener("e", id);
  EXPECT_THAT(events.pageListenerIds("main", "e"), ElementsAre(kept));
  EXPECT_THAT(events.pageListenerIds("other", "e"), IsEmpty());

  ASSERT_TRUE(events.emit("e", nullptr).ok());
  // "other" has no listener left for the event and gets no script at all, rather than one with an
  // empty id list.
  EXPECT_THAT(order(), ElementsAre("page:main"));
  events.forgetPageListener("e", kept);
  events.forgetPageListener("unknown", 99);  // nothing to forget: no effect
  steps.clear();
  ASSERT_TRUE(events.emit("e", nullptr).ok());
  EXPECT_THAT(steps, IsEmpty());
}

TEST_F(EventSystemTest, EventRaisedInsideANativeListenerWaitsForTheCurrentListeners) {
  uint32_t first = events.listen("outer", EventTarget::any(), [this](uint32_t, const std::string&) {
    steps.push_back({"outer:first", ""});
    // The nested emit reports success once the event is queued, before anyone has received it.
    // ASSERT_TRUE leaves only this lambda on failure, not the test.
    ASSERT_TRUE(events.emit("inner", "from-listener").ok());
    steps.push_back({"outer:first-done", ""});
  });
  (void)first;
  events.listen("outer", EventTarget::any(), [this](uint32_t, const std::string&) {
    steps.push_back({"outer:second", ""});
  });
  events.listen("inner", EventTarget::any(), [this](uint32_t, const std::string& payload) {
    steps.push_back({"inner", payload});
  });
  // The page listener registers last but still comes before the native "inner" listener, so a
  // queued event keeps the pages-first order.
  pageListener("main", "inner");

  ASSERT_TRUE(events.emit("outer", nullptr).ok());

  EXPECT_THAT(order(),
              ElementsAre("outer:first", "outer:first-done", "outer:second", "page:main", "inner"));
  // A string payload keeps its JSON quotes.
  EXPECT_EQ(steps.back().detail, "\"from-listener\"");

  // The queue is per raising thread and empties: a later event is delivered at once.
  steps.clear();
  ASSERT_TRUE(events.emit("inner", 2).ok());
  EXPECT_THAT(order(), ElementsAre("page:main", "inner"));
}

TEST_F(EventSystemTest, NestedRaisesAreDeliveredInTheOrderTheyWereRaised) {
  // While "a" runs, the queue becomes b, c. Delivering b appends d, which leaves c, d. Delivering
  // nested events on the spot would give a, b, d, c instead.
  events.listen("a", EventTarget::any(), [this](uint32_t, const std::string&) {
    steps.push_back({"a", ""});
    ASSERT_TRUE(events.emit("b", nullptr).ok());
    ASSERT_TRUE(events.emit("c", nullptr).ok());
  });
  events.listen("b", EventTarget::any(), [this](uint32_t, const std::string&) {
    steps.push_back({"b", ""});
    ASSERT_TRUE(events.emit("d", nullptr).ok());
  });
  events.listen("c", EventTarget::any(), [this](uint32_t, const std::string&) {
    steps.push_back({"c", ""});
  });
  events.listen("d", EventTarget::any(), [this](uint32_t, const std::string&) {
    steps.push_back({"d", ""});
  });

  ASSERT_TRUE(events.emit("a", nullptr).ok());
  EXPECT_THAT(order(), ElementsAre("a", "b", "c", "d"));
}

TEST_F(EventSystemTest, AnotherThreadRaisingDuringDispatchIsNotQueuedBehindIt) {
  std::vector<std::string> seen;
  events.listen("slow", EventTarget::any(), [&](uint32_t, const std::string&) {
    // While this thread is inside a listener, another thread raises and is served at once.
    std::thread other([&] { ASSERT_TRUE(events.emit("fast", nullptr).ok()); });
    // The join makes this listener wait for the other emit to finish. If the hub held a lock while
    // calling listeners, the test would hang here. The join also orders the two writes to seen, so
    // the vector needs no mutex.
    other.join();
    seen.push_back("slow");
  });
  events.listen("fast", EventTarget::any(),
                [&](uint32_t, const std::string&) { seen.push_back("fast"); });
  ASSERT_TRUE(events.emit("slow", nullptr).ok());
  // "fast" comes first because its delivery ended before the join returned; queued behind "slow"
  // it would come second.
  EXPECT_THAT(seen, ElementsAre("fast", "slow"));
}

}  // namespace
}  // namespace dovra
