/*
 * Checks the notify command in stages: decoding the `options` JSON with its error texts, turning
 * decoded options into what is shown, and running the registered handlers. The first two stages
 * are tables of cases that call the decoder or notificationFor directly. The last uses a fixture
 * that registers the service and submits handlers to the application's worker pool. There the
 * answer and the delivery are separate results, so tests wait for the responder first and then
 * poll the platform.
 */
#include <atomic>

#include <gtest/gtest.h>

#include "kit/eventually.h"
#include "kit/test_app.h"
#include "services/notification_options.h"
#include "services/notification_service.h"

namespace dovra {
namespace {

using nlohmann::json;
using test::makeCall;

// Table rows store only what follows this prefix. A null `id`, for example, is expected as this
// text followed by "`id`: invalid type: null, expected a signed integer".
constexpr const char* kInvalid = "invalid args `options` for command `notify`: ";

// Decodes {"options": <options>} the way the notify command does and returns the error
// text, or "" when the options are accepted.
std::string optionsError(const json& args) {
  // A new application for each call keeps one row from influencing the next.
  test::TestApp test(test::TestApp::Loop::None);
  auto call = makeCall(test.app, "notification", "notify", args);
  auto options = call.invocation->arg<NotificationOptions>("options");
  return options ? "" : options.error();
}

// `options` is the bare value. The loop wraps it under the "options" key before decoding, so rows
// never repeat that key.
struct OptionsCase {
  const char* name;
  json options;
  std::string error;  // "" when accepted; otherwise the text after the "invalid args" prefix
};

// Null is the main dividing line between members: the texts and `schedule` accept it, while `id`,
// `ongoing`, `silent`, `inboxLines`, `extra` and a schedule's `repeating` refuse it. `id` is held
// to the signed 32-bit range, so -2147483648 passes and 2147483648, one above the maximum, fails.
// Errors in nested values gather the path on the way out, as in "`schedule`: `repeating`: ...".
TEST(NotificationOptions, AcceptsAndRejectsByMemberType) {
  // nlohmann::json reads a braced list as an object when each element is a pair starting with a
  // string, and otherwise as an array. So {{"id", 1.5}} is an object, {1} is an array, and the
  // extra brace level around an attachment makes a one-element array. Adding or dropping a brace
  // changes what a row tests.
  const OptionsCase cases[] = {
      {"empty", json::object(), ""},
      {"id in range", {{"id", -2147483648LL}}, ""},
      {"id null", {{"id", nullptr}}, "`id`: invalid type: null, expected a signed integer"},
      {"id too large",
       {{"id", 2147483648LL}},
       "`id`: invalid value: integer `2147483648`, expected a signed integer"},
      {"id fraction",
       {{"id", 1.5}},
       "`id`: invalid type: floating point `1.5`, expected a signed integer"},
      {"nullable texts",
       {{"channelId", nullptr},
        {"title", nullptr},
        {"body", nullptr},
        {"sound", nullptr},
        {"largeBody", nullptr},
        {"summary", nullptr},
        {"actionTypeId", nullptr},
        {"group", nullptr},
        {"icon", nullptr},
        {"largeIcon", nullptr},
        {"iconColor", nullptr}},
       ""},
      {"text of wrong type", {{"body", 5}}, "`body`: invalid type: integer `5`, expected a string"},
      {"ongoing null", {{"ongoing", nullptr}}, "`ongoing`: invalid type: null, expected a boolean"},
      {"silent null", {{"silent", nullptr}}, "`silent`: invalid type: null, expected a boolean"},
      {"inboxLines null",
       {{"inboxLines", nullptr}},
       "`inboxLines`: invalid type: null, expected a sequence"},
      {"inboxLines of numbers",
       {{"inboxLines", {1}}},
       "`inboxLines`: invalid type: integer `1`, expected a string"},
      {"extra null", {{"extra", nullptr}}, "`extra`: invalid type: null, expected a map"},
      {"extra of anything", {{"extra", {{"a", nullptr}, {"b", {1, "x"}}}}}, ""},
      {"attachment", {{"attachments", {{{"id", "a"}, {"url", "https://example.com/x.png"}}}}}, ""},
      {"attachment with a relative url",
       {{"attachments", {{{"id", "a"}, {"url", "x.png"}}}}},
       "`attachments`: `url`"},
      {"attachment without id",
       {{"attachments", {{{"url", "https://e.com/"}}}}},
       "`attachments`: missing field `id`"},
      {"schedule null", {{"schedule", nullptr}}, ""},
      {"schedule at",
       {{"schedule", {{"at", {{"date", "2031-05-01T10:00:00.000Z"}, {"repeating", false}}}}}},
       ""},
      {"schedule at with a bad date",
       {{"schedule", {{"at", {{"date", "tomorrow"}}}}}},
       "`schedule`: `date`"},
      {"schedule at repeating null",
       {{"schedule", {{"at", {{"date", "2031-05-01T10:00"}, {"repeating", nullptr}}}}}},
       "`schedule`: `repeating`: invalid type: null, expected a boolean"},
      {"schedule interval",
       {{"schedule", {{"interval", {{"interval", {{"hour", 1}, {"minute", 30}}}}}}}},
       ""},
      {"schedule every in capitals",
       {{"schedule", {{"every", {{"interval", "YEAR"}, {"count", 1}}}}}},
       ""},
      {"schedule every twoWeeks",
       {{"schedule", {{"every", {{"interval", "TwoWeeks"}, {"count", 2}}}}}},
       ""},
      {"schedule every unknown",
       {{"schedule", {{"every", {{"interval", "Fortnight"}, {"count", 1}}}}}},
       "`schedule`: unknown every kind 'Fortnight'"},
      {"schedule with two forms",
       {{"schedule", {{"at", {{"date", "2031-05-01T10:00"}}}, {"every", {}}}}},
       "`schedule`: invalid schedule"},
      {"schedule of unknown form",
       {{"schedule", {{"sometime", json::object()}}}},
       "`schedule`: unknown variant `sometime`"},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    std::string error = optionsError({{"options", c.options}});
    if (c.error.empty()) {
      // Comparing with "" rather than testing for emptiness makes a failure print the unexpected
      // error.
      EXPECT_EQ(error, "");
    } else {
      // Only the beginning has to match, so a row may stop early: "`attachments`: `url`" pins the
      // member at fault and leaves the wording of the reason open.
      EXPECT_TRUE(error.starts_with(kInvalid + c.error)) << error;
    }
  }
}

// A missing key and a value of the wrong type give different texts: the first names the command
// and the key, the second describes the value found. Null counts as a wrong type here, although it
// is accepted for members such as `title`.
TEST(NotificationOptions, MissingOrNonObjectOptionsAreRejectedWithTheArgumentTexts) {
  EXPECT_EQ(
      optionsError(json::object()),
      "invalid args `options` for command `notify`: command notify missing required key options");
  // kInvalid is a plain character pointer, so it has to become a std::string before a literal can
  // be appended.
  EXPECT_EQ(optionsError({{"options", "hello"}}),
            std::string(kInvalid) +
                "invalid type: string \"hello\", expected a map of notification options");
  EXPECT_EQ(optionsError({{"options", nullptr}}),
            std::string(kInvalid) + "invalid type: null, expected a map of notification options");
}

// Follows decoded options through notificationFor, whose second argument is the title used when
// none was given. An absent or null title becomes "dovra", but an empty title stays empty. An
// empty sound becomes no sound at all, and `silent` leaves a named sound such as "bell" in place.
TEST(NotificationOptions, TitleBodyAndSoundAreWhatTheUserSees) {
  struct Case {
    const char* name;
    json options;
    std::string title, body;
    std::optional<std::string> sound;
  };
  const Case cases[] = {
      {"empty options", json::object(), "dovra", "", std::nullopt},
      {"null title", {{"title", nullptr}, {"body", nullptr}}, "dovra", "", std::nullopt},
      {"empty title kept", {{"title", ""}, {"body", "b"}}, "", "b", std::nullopt},
      {"default sound",
       {{"title", "t"}, {"sound", "NSUserNotificationDefaultSoundName"}},
       "t",
       "",
       "NSUserNotificationDefaultSoundName"},
      {"empty sound is silence", {{"sound", ""}}, "dovra", "", std::nullopt},
      {"silent does not mute a named sound",
       {{"sound", "bell"}, {"silent", true}},
       "dovra",
       "",
       "bell"},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    auto options = decodeJson<NotificationOptions>(c.options);
    // The fatal check has to come first, because the next line dereferences the result.
    ASSERT_TRUE(options) << options.error();
    auto shown = notificationFor(*options, "dovra");
    EXPECT_EQ(shown.title, c.title);
    EXPECT_EQ(shown.body, c.body);
    EXPECT_EQ(shown.sound, c.sound);
  }
}

class NotificationService : public ::testing::Test {
 protected:
  // The handlers are taken from the same service object that was registered, so they match the
  // state its setup created. If registration fails, the fatal assertion ends SetUp and GoogleTest
  // skips the test body.
  void SetUp() override {
    auto service = makeNotificationService();
    ASSERT_TRUE(test.app.registerAndSetUp(service));
    commands = service.commands;
  }

  // Runs a command the way the bridge does: on the worker pool.
  test::Call run(const std::string& command, json args = json::object()) {
    auto call = makeCall(test.app, "notification", command, std::move(args));
    // The task gets a bare pointer, so the returned Call must stay alive while the handler can use
    // it. Moving the Call is harmless, since the invocation stays at the same heap address.
    auto* invocation = call.invocation.get();
    auto handler = commands.at(command).handler;
    test.app.workers().submit([handler, invocation] { handler(*invocation); });
    return call;
  }

  test::TestApp test{test::TestApp::Loop::None};
  CommandTable commands;
};

// Both commands are queued before either is awaited, so the test does not depend on which finishes
// first. One answers with the text "granted", the other with the boolean true.
TEST_F(NotificationService, PermissionAnswersAreConstants) {
  auto request = run("request_permission");
  auto granted = run("is_permission_granted");
  auto requested = request.responder->wait();
  auto isGranted = granted.responder->wait();
  ASSERT_TRUE(requested && isGranted);
  EXPECT_TRUE(requested->ok);
  EXPECT_EQ(requested->value, "granted");
  EXPECT_TRUE(isGranted->ok);
  EXPECT_EQ(isGranted->value, true);
}

TEST_F(NotificationService, NotifyAnswersNullAndDeliversSeparately) {
  auto call = run("notify", {{"options", {{"title", "Hi"}, {"body", "x"}, {"id", 7}}}});
  auto outcome = call.responder->wait();
  ASSERT_TRUE(outcome);
  EXPECT_TRUE(outcome->ok);
  EXPECT_TRUE(outcome->value.is_null());
  // The null answer does not mean the notification has been shown, so the count is polled instead
  // of being read once.
  ASSERT_TRUE(test::eventually([&] { return test.platform.deliveredCount() == 1; }));
  // The handler ran off the test thread, so the recorded notifications are read under the
  // platform's mutex.
  std::lock_guard lock(test.platform.mutex);
  EXPECT_EQ(test.platform.notifications[0].title, "Hi");
  EXPECT_EQ(test.platform.notifications[0].body, "x");
}

TEST_F(NotificationService, RejectedOptionsDeliverNothing) {
  auto call = run("notify", {{"options", {{"ongoing", nullptr}}}});
  auto outcome = call.responder->wait();
  ASSERT_TRUE(outcome);
  EXPECT_FALSE(outcome->ok);
  EXPECT_EQ(outcome->value,
            std::string(kInvalid) + "`ongoing`: invalid type: null, expected a boolean");
  // Counting comes after the shutdown, so that a delivery still in the pool is not mistaken for no
  // delivery.
  test.app.workers().shutdown();
  EXPECT_EQ(test.platform.deliveredCount(), 0u);
}

// A system that never confirms must not tie up the pool: each delivery waits by timer, so
// a command sent after a flood is answered before any of those waits has run out, and
// every delivery task still ends.
TEST_F(NotificationService, UnconfirmedDeliveriesHoldNoThread) {
  // Set before anything is submitted, so that no delivery in the flood is confirmed.
  test.platform.confirmDeliveries = false;
  auto* state = test.app.state().find<NotificationState>();
  ASSERT_NE(state, nullptr);
  // Keeps all thousand invocations alive, since the queued tasks hold only pointers to them.
  std::vector<test::Call> flood;
  for (int i = 0; i < 1000; ++i) flood.push_back(run("notify", {{"options", json::object()}}));

  std::atomic<int> pendingAtAnswer = -1;
  std::atomic<int> deliveredAtAnswer = -1;
  // Built by hand instead of through run(), because onRespond has to be in place before the
  // handler can answer.
  auto permission = makeCall(test.app, "notification", "request_permission", json::object());
  permission.responder->onRespond = [&] {
    // The delivered count is read before the pending one. A delivery that starts between the two
    // reads can then only raise the pending side and cannot make the later comparison fail by
    // accident.
    deliveredAtAnswer = static_cast<int>(test.platform.deliveredCount());
    pendingAtAnswer = state->deliveries->pending.load();
  };
  auto* invocation = permission.invocation.get();
  auto handler = commands.at("request_permission").handler;
  test.app.workers().submit([handler, invocation] { handler(*invocation); });

  ASSERT_TRUE(permission.responder->wait());
  // While no wait has ended, each delivered notification still has a pending task. With 400
  // delivered, 400 or more pending passes, whereas 399 means that one wait had already run out.
  EXPECT_GE(pendingAtAnswer.load(), deliveredAtAnswer.load())
      << "a delivery had to run out its wait before another command was answered";
  for (auto& call : flood) ASSERT_TRUE(call.responder->wait());
  ASSERT_TRUE(test::eventually([&] { return test.platform.deliveredCount() == 1000; }));
  // Nothing was confirmed, so the count can reach zero only if the tasks give up waiting by
  // themselves.
  EXPECT_TRUE(test::eventually([&] { return state->deliveries->pending.load() == 0; }))
      << "delivery tasks did not end after the confirmation wait";
}

}  // namespace
}  // namespace dovra
