// Event names, the target matching table and targets as JSON.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "events/events_target.h"

namespace dovra {
namespace {

TEST(EventName, AcceptsLettersDigitsAndTheFourPunctuationCharactersOfAnyScript) {
  // The empty name passes because it contains no forbidden character. Letters and digits are
  // judged by character and not by byte, so names in other scripts pass as well.
  for (const char* name : {"", "deep-link://new-url", "a_b:c/d-e", "Z9", "\xC3\xA9v\xC3\xA8nement",
                           "\xE5\x90\x8D\xE5\x89\x8D",  // CJK letters
                           "\xD9\xA3",                  // ARABIC-INDIC DIGIT THREE
                           "\xE2\x85\xAB"}) {           // ROMAN NUMERAL TWELVE (a letter number)
    EXPECT_TRUE(isValidEventName(name)) << name;
  }
}

TEST(EventName, RejectsEverythingElse) {
  // Quotes, backslashes, control characters and spaces fail along with other punctuation.
  // Malformed text is refused outright, not skipped over or repaired.
  for (const char* name : {"a b", "a.b", "a'b", "a\"b", "a\\b", "a\nb", "tab\t", "a;b", "<x>",
                           "\xF0\x9F\x98\x80",                 // an emoji is not a letter
                           "\xFF", "\xC3", "\xED\xA0\x80"}) {  // not UTF-8
    EXPECT_FALSE(isValidEventName(name)) << name;
  }
}

TEST(EventName, NativeErrorTextNamesTheEvent) {
  // This wording is for native callers and quotes the offending name. The page commands answer
  // with a different text that states the rule without the name.
  EXPECT_EQ(invalidEventNameError("a b"),
            "only alphanumeric, '-', '/', ':', '_' permitted for event names: a b");
}

// One row of the table: who the event is emitted to, who is listening, and whether the listener
// should hear it.
struct MatchCase {
  EventTarget emitted;
  EventTarget listener;
  bool matches;
};

TEST(EventTargets, MatchingTable) {
  using T = EventTarget;
  // Labels matter only between labelled kinds. A window and a webview that are both called "main"
  // do not hear each other, but each hears an emit to AnyLabel "main".
  const std::vector<MatchCase> cases = {
      // A listener of "Any" hears everything; an emit to "Any" reaches everyone.
      {T::app(), T::any(), true},
      {T::window("main"), T::any(), true},
      {T::any(), T::webview("other"), true},
      {T::any(), T::app(), true},
      // "App" reaches only "App".
      {T::app(), T::app(), true},
      {T::app(), T::window("main"), false},
      {T::app(), T::anyLabel("main"), false},
      // "AnyLabel" L reaches every labelled kind with label L.
      {T::anyLabel("main"), T::anyLabel("main"), true},
      {T::anyLabel("main"), T::window("main"), true},
      {T::anyLabel("main"), T::webview("main"), true},
      {T::anyLabel("main"), T::webviewWindow("main"), true},
      {T::anyLabel("main"), T::window("other"), false},
      {T::anyLabel("main"), T::app(), false},
      // "Window" L: AnyLabel L and Window L only.
      {T::window("main"), T::anyLabel("main"), true},
      {T::window("main"), T::window("main"), true},
      {T::window("main"), T::webview("main"), false},
      {T::window("main"), T::webviewWindow("main"), false},
      {T::window("main"), T::anyLabel("other"), false},
      {T::window("main"), T::app(), false},
      // "Webview" L: AnyLabel L and Webview L only.
      {T::webview("main"), T::webview("main"), true},
      {T::webview("main"), T::anyLabel("main"), true},
      {T::webview("main"), T::window("main"), false},
      {T::webview("main"), T::webview("x"), false},
      // "WebviewWindow" L: AnyLabel L and WebviewWindow L only.
      {T::webviewWindow("main"), T::webviewWindow("main"), true},
      {T::webviewWindow("main"), T::anyLabel("main"), true},
      {T::webviewWindow("main"), T::window("main"), false},
      {T::webviewWindow("main"), T::webview("main"), false},
  };
  for (const auto& c : cases) {
    // targetMatches takes the listener first, the reverse of the field order in MatchCase. The
    // message prints both targets, since a bare true or false would not identify the row.
    EXPECT_EQ(targetMatches(c.listener, c.emitted), c.matches)
        << "emit " << toJson(c.emitted).dump() << " listener " << toJson(c.listener).dump();
  }
}

TEST(EventTargets, DecodeFromJson) {
  // On the wire a target is an object with a "kind" and, for the labelled kinds, a "label".
  auto decoded = decodeJson<EventTarget>(nlohmann::json::parse(R"({"kind":"Window","label":"x"})"));
  ASSERT_TRUE(decoded.ok());
  EXPECT_EQ(*decoded, EventTarget::window("x"));

  // App carries no label, so one that is sent along is ignored instead of making the decode fail.
  auto app = decodeJson<EventTarget>(nlohmann::json::parse(R"({"kind":"App","label":"ignored"})"));
  ASSERT_TRUE(app.ok());
  EXPECT_EQ(*app, EventTarget::app());

  // Covers the six kinds, so toJson and the decoder have to change together: a kind renamed in one
  // of them breaks the round trip.
  for (const auto& target :
       {EventTarget::any(), EventTarget::app(), EventTarget::anyLabel("a"),
        EventTarget::window("b"), EventTarget::webview("c"), EventTarget::webviewWindow("d")}) {
    auto roundTrip = decodeJson<EventTarget>(toJson(target));
    ASSERT_TRUE(roundTrip.ok()) << toJson(target).dump();
    EXPECT_EQ(*roundTrip, target);
  }
}

TEST(EventTargets, DecodeErrorsSayWhatIsWrong) {
  // The texts are compared in full because they reach pages inside the commands' argument errors.
  // Kinds are case-sensitive, so "any" is unknown, and a label of the wrong type is reported
  // differently from a missing one.
  const std::vector<std::pair<std::string, std::string>> cases = {
      {R"("Any")", "invalid type: string \"Any\", expected an event target"},
      {R"({})", "missing field `kind`"},
      {R"({"kind":"Nope"})",
       "unknown variant `Nope`, expected one of `Any`, `AnyLabel`, `App`, `Window`, `Webview`, "
       "`WebviewWindow`"},
      {R"({"kind":"any"})",
       "unknown variant `any`, expected one of `Any`, `AnyLabel`, `App`, `Window`, `Webview`, "
       "`WebviewWindow`"},
      {R"({"kind":"Window"})", "missing field `label`"},
      {R"({"kind":"Webview","label":3})", "invalid type: integer `3`, expected a string"},
  };
  for (const auto& [json, error] : cases) {
    auto decoded = decodeJson<EventTarget>(nlohmann::json::parse(json));
    // Stops at a decode that unexpectedly succeeds, because the next line reads the error.
    ASSERT_FALSE(decoded.ok()) << json;
    EXPECT_EQ(decoded.error(), error) << json;
  }
}

}  // namespace
}  // namespace dovra
