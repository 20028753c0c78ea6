// The native call path end to end on the platform fake: key check, origin classification,
// permission check, service and command lookup, argument errors, answers on both routes.
#include <gtest/gtest.h>

#include "bridge/script_bridge.h"
#include "bridge_test_app.h"
#include "kernel/page_notice.h"
#include "platform/bridge_world_script.h"
#include "support/base64.h"

namespace dovra::test {
namespace {

// Sends calls as wire text through a BridgeTestApp's dispatcher, or as script messages through a
// ScriptBridge, and compares the exact replies. A reply starts with the call's callback and error
// numbers, which call() checks and strips; then comes O with a JSON value, E with a JSON error or
// B with base64 bytes. The test bodies run inside whileRunning(), because the windows open when
// the loop becomes ready. Work that finishes on a worker reaches the test only while it drains the
// platform's pending tasks. The later tests follow channel messages into the calling document and
// check the scripts a window starts with.
struct CallCase {
  const char* what;
  std::string text;
  std::string window = "main";
  std::optional<std::string> answer;  // nothing: the call is dropped unanswered
  bool unread = false;  // the call's numbers were not read: the answer comes without them
};

// An error answer is the letter E and the text as a JSON string, so quotes inside it are escaped:
// rejected("boom") is E"boom".
std::string rejected(std::string text) { return "E" + nlohmann::json(text).dump(); }

// The cases also fix the order of the checks. No service named shell is registered, yet its call
// gets the permission error; tray is granted but not registered, so only that call gets as far as
// "plugin tray not found". The bytes 00 ff come back as B followed by their base64, AP8=.
TEST(CallPath, AnswersEveryKindOfCall) {
  const std::vector<CallCase> cases = {
      {"a command", wireText("plugin:app|version"), "main", "O\"1.6.3\""},
      {"wrong key", wireText("plugin:app|version", "{}", "HelloWorldHelloWorlD"), "main",
       std::nullopt},
      {"no key", wireText("plugin:app|version", "{}", ""), "main", std::nullopt},
      {"nothing at all", "", "main", std::nullopt},
      {"key only", kTestKey, "main", rejected("unreadable call: missing route"), true},
      {"no page URL", wireTextFrom("", "plugin:app|version"), "main",
       rejected("unreadable call: missing page origin"), true},
      {"another origin", wireTextFrom("https://evil.example/", "plugin:app|version"), "main",
       rejected("Command plugin:app|version not allowed by ACL")},
      {"hosted host over http", wireTextFrom("http://dovraapp.io/", "plugin:app|version"), "main",
       rejected("Command plugin:app|version not allowed by ACL")},
      {"the ACL before the service lookup", wireText("plugin:shell|open"), "main",
       rejected("Command plugin:shell|open not allowed by ACL")},
      {"a name differing in case", wireText("plugin:app|Version"), "main",
       rejected("Command plugin:app|Version not allowed by ACL")},
      {"another window", wireText("plugin:app|version"), "settings",
       rejected("Command plugin:app|version not allowed by ACL")},
      {"a granted service that is not registered", wireText("plugin:tray|new"), "main",
       rejected("plugin tray not found")},
      {"a granted command a service lacks", wireText("plugin:app|register_listener"), "main",
       rejected("Command register_listener not found")},
      {"an application command from a local page", wireText("greet"), "main",
       rejected("Command greet not found")},
      {"an application command from a remote page", wireTextFrom("https://evil.example/", "greet"),
       "main", rejected("Command greet not allowed by ACL")},
      {"a missing argument", wireText("plugin:path|join"), "main",
       rejected(
           "invalid args `paths` for command `join`: command join missing required key paths")},
      {"a raw body", wireText("plugin:path|normalize", "AQI=", kTestKey, "", 'b'), "main",
       rejected("invalid args `path` for command `normalize`: command normalize expected a value "
                "for key path but the IPC call used a bytes payload")},
      {"bytes from a worker", wireText("plugin:image|size"), "main", "BAP8="},
      {"a rejection without a value", wireText("plugin:image|new"), "main", "Enull"},
      {"a command that throws", wireText("plugin:image|rgba"), "main", rejected("boom")},
      {"a window query", wireText("plugin:window|inner_size", R"({"label":null})"), "main",
       R"(O{"height":900,"width":1400})"},
      {"a window that does not exist", wireText("plugin:window|title", R"({"label":"nope"})"),
       "main", rejected("window not found")},
      {"the channel fetch without its header",
       wireTextFrom("https://evil.example/", "plugin:__SHELL_CHANNEL__|fetch", "null"), "main",
       rejected("missing channel id header")},
      {"the channel fetch of nothing queued",
       wireText("plugin:__SHELL_CHANNEL__|fetch", "null", kTestKey,
                R"([["shell-channel-id","9"]])"),
       "main", rejected("data not found")},
  };
  BridgeTestApp test;
  test.whileRunning([&] {
    // A call whose numbers were not read is answered without them. Empty `ids` match such a reply
    // as it stands and strip nothing, so the bare error is compared.
    for (const auto& c : cases)
      EXPECT_EQ(test.call(c.text, c.window, c.unread ? "" : "11\n22\n"), c.answer) << c.what;
  });
}

// `depth` arrays inside one another, inside the object of arguments.
std::string nestedArgs(size_t depth) {
  // nestedArgs(2) is {"a":[[]]}. The object counts as a level too, so a depth of 255 makes 256
  // levels.
  return R"({"a":)" + std::string(depth, '[') + std::string(depth, ']') + "}";
}

TEST(CallPath, RefusesBodiesNestedTooDeepBeforeAnythingRecursesOverThem) {
  BridgeTestApp test;
  test.whileRunning([&] {
    // At the bound: read, copied into the result and written back out.
    auto deepest = test.call(wireText("plugin:image|from_path", nestedArgs(255)));
    // Checked before the answer is dereferenced. Inside a lambda ASSERT leaves only the lambda,
    // which here ends the test's work.
    ASSERT_TRUE(deepest && deepest->starts_with("O"));
    EXPECT_EQ(nlohmann::json::parse(deepest->substr(1))["args"],
              nlohmann::json::parse(nestedArgs(255)));

    // 256 arrays inside the object make 257 levels, one past the bound. The second depth is far
    // beyond what a recursive copy or write could be expected to survive.
    for (size_t depth : {256u, 100'000u})
      EXPECT_EQ(test.call(wireText("plugin:image|from_path", nestedArgs(depth))),
                rejected("unreadable call: body is nested deeper than 256 levels"))
          << depth;
  });
}

// Each body here would give its own error if it were read, so getting the permission or lookup
// error shows that reading had not begun. In the last call a name of exactly kMaxCommandNameBytes
// letters is already too long, because the two JSON quotes around it count; it is answered without
// the call's numbers, hence the empty `ids`.
TEST(CallPath, ARefusedCallIsRefusedBeforeItsHeadersAndBodyAreRead) {
  // Whatever a refused call carries, the refusal is all it gets: had its headers or body been
  // read, these would be refused as unreadable instead.
  const std::string huge = "[" + std::string(bridge::kMaxCallBodyBytes + 1, '1') + "]";
  struct Case {
    const char* what;
    std::string headers, body;
    char kind;
  };
  // The fields are headers, then body. The last case alone spoils the headers; the others leave
  // them empty and spoil the body or its kind.
  const std::vector<Case> bodies = {
      {"a body that is not JSON", "", "{", 'j'},
      {"a body nested without end", "", std::string(100'000, '['), 'j'},
      {"a body over the size limit", "", huge, 'j'},
      {"bytes that are not base64", "", "%%", 'b'},
      {"an unknown body kind", "", "x", 'q'},
      {"headers that are not pairs", "{}", "{}", 'j'},
  };
  BridgeTestApp test;
  test.whileRunning([&] {
    for (const auto& c : bodies) {
      // A remote page, a command no grant names, and a name that is no plugin's.
      auto remote = wireText("plugin:app|version", c.body, kTestKey, c.headers, c.kind, 11, 22,
                             "https://evil.example/");
      EXPECT_EQ(test.call(remote), rejected("Command plugin:app|version not allowed by ACL"))
          << c.what;
      EXPECT_EQ(test.call(wireText("plugin:shell|open", c.body, kTestKey, c.headers, c.kind)),
                rejected("Command plugin:shell|open not allowed by ACL"))
          << c.what;
      // A name without the plugin form gets the lookup error on the hosted page, not the
      // permission error, and still before its body is read.
      EXPECT_EQ(test.call(wireText("greet", c.body, kTestKey, c.headers, c.kind)),
                rejected("Command greet not found"))
          << c.what;
    }
    // Allowed, the same call is read, and a body over the limit is refused unread.
    EXPECT_EQ(test.call(wireText("plugin:app|version", huge)),
              rejected("unreadable call: body is larger than 16 MiB"));
    // The counterpart of the first case above: with a grant, the same "{" is parsed and reported
    // as not JSON.
    EXPECT_EQ(test.call(wireText("plugin:app|version", "{")),
              rejected("unreadable call: body is not JSON"));
    // A command name is all a refusal reads of the page's part; a long one is not read.
    EXPECT_EQ(test.call(wireText(std::string(bridge::kMaxCommandNameBytes, 'c')), "main", ""),
              rejected("unreadable call: command name is longer than 4096 bytes"));
  });
}

// The calls come from a remote page, so an answer other than `refused` shows that the permission
// check was skipped. "data not found" means the fetch itself ran and had nothing queued under that
// number.
TEST(CallPath, OnlyTheExactShapeOfTheChannelFetchSkipsThePermissionCheck) {
  // From a page with no grants at all: the fetch runs only when its input is exactly what the
  // bridge's script sends; anything else is refused like any call without a grant, unread.
  const std::string refused = rejected("Command plugin:__SHELL_CHANNEL__|fetch not allowed by ACL");
  struct Case {
    const char* what;
    std::string headers, body;
    char kind;
    std::string answer;
  };
  // The match is on the text, not on parsed JSON: one space after a comma is enough to be refused,
  // while the header name's case does not matter. The longest number accepted is 2^64 - 1 with 20
  // digits; one of 21 digits is refused. Leaving the header out, or sending an empty list, still
  // counts as the exact shape and gets the fetch's own error.
  const std::vector<Case> cases = {
      {"the header as the script writes it", R"([["Shell-Channel-Id","9"]])", "{}", 'j',
       rejected("data not found")},
      {"the header's name in another case, null arguments", R"([["shell-channel-id","9"]])", "null",
       'j', rejected("data not found")},
      {"the longest item number", R"([["Shell-Channel-Id","18446744073709551615"]])", "{}", 'j',
       rejected("data not found")},
      {"no header", "", "{}", 'j', rejected("missing channel id header")},
      {"an empty list of headers", "[]", "{}", 'j', rejected("missing channel id header")},
      {"a second header", R"([["Shell-Channel-Id","9"],["a","b"]])", "{}", 'j', refused},
      {"a space in the list", R"([["Shell-Channel-Id", "9"]])", "{}", 'j', refused},
      {"an item number too long", R"([["Shell-Channel-Id","123456789012345678901"]])", "{}", 'j',
       refused},
      {"an item number that is no number", R"([["Shell-Channel-Id","-1"]])", "{}", 'j', refused},
      {"another header", R"([["Shell-Channel-Ids","9"]])", "{}", 'j', refused},
      {"arguments", R"([["Shell-Channel-Id","9"]])", R"({"a":1})", 'j', refused},
      {"a raw body", R"([["Shell-Channel-Id","9"]])", "AQI=", 'b', refused},
      {"headers of many megabytes", "[" + std::string(14 << 20, '[') + "]", "{}", 'j', refused},
      {"arguments of many megabytes", "", "[" + std::string(12 << 20, '1') + "]", 'j', refused},
  };
  BridgeTestApp test;
  test.whileRunning([&] {
    for (const auto& c : cases) {
      auto text = wireText("plugin:__SHELL_CHANNEL__|fetch", c.body, kTestKey, c.headers, c.kind,
                           11, 22, "https://evil.example/");
      EXPECT_EQ(test.call(text), c.answer) << c.what;
    }
  });
}

TEST(CallPath, HeadersAreBoundedBeforeTheyAreParsed) {
  BridgeTestApp test;
  test.whileRunning([&] {
    // The text around the value is 7 characters in front and 3 behind, so a value 10 short of the
    // limit makes the headers exactly as long as allowed.
    const std::string longest =
        R"([["a",")" + std::string(bridge::kMaxHeadersBytes - 10, 'v') + R"("]])";
    // Guards the arithmetic above: if the surrounding text changed, the cases would no longer sit
    // on the limit.
    ASSERT_EQ(longest.size(), bridge::kMaxHeadersBytes);
    auto answer = test.call(wireText("plugin:image|from_path", "{}", kTestKey, longest));
    ASSERT_TRUE(answer && answer->starts_with("O")) << answer.value_or("none");
    // [0][1] is the value of the first header; its size shows that headers at the limit arrive
    // uncut.
    EXPECT_EQ(nlohmann::json::parse(answer->substr(1))["headers"][0][1].get<std::string>().size(),
              bridge::kMaxHeadersBytes - 10);

    // The first text is one byte over the limit, and its trailing space would be valid JSON, so
    // only the length can refuse it. The last two are short enough to be parsed and fail on their
    // shape: a name that is a list, and a triple instead of a pair.
    const std::vector<std::pair<std::string, std::string>> unread = {
        {longest + " ", "unreadable call: headers are longer than 65536 bytes"},
        {"[" + std::string(3'000'000, '[') + "]",
         "unreadable call: headers are longer than 65536 bytes"},
        {R"([[["a"],"b"]])", "unreadable call: headers are not a list of text pairs"},
        {R"([["a","b","c"]])", "unreadable call: headers are not a list of text pairs"},
    };
    for (const auto& [headers, error] : unread)
      EXPECT_EQ(test.call(wireText("plugin:image|from_path", "{}", kTestKey, headers)),
                rejected(error))
          << headers.substr(0, 40);
  });
}

// A call's head: its first seven lines, as the bridge's half sends it ahead of a large call.
std::string headOf(const std::string& text) {
  // `end` moves just past each line end found; after seven rounds it is past the command name,
  // following the key, route, document, page URL and the two numbers. The text must have seven
  // line ends: npos + 1 is 0, and the search would start over.
  size_t end = 0;
  for (int line = 0; line < 7; ++line) end = text.find('\n', end) + 1;
  return text.substr(0, end);
}

// judgeHead has three outcomes. No value asks for the whole call, an empty string is the "no
// answer" reply, and another string is the final reply. The replies are compared directly rather
// than through call(), so they still carry the numbers 11 and 22 where these were read.
TEST(CallPath, ALargeCallIsJudgedByItsHeadBeforeTheRestIsSent) {
  const std::string acl = "11\n22\n" + rejected("Command plugin:app|version not allowed by ACL");
  const std::string granted = headOf(wireText("plugin:app|version"));
  // The head ends with a line end, so the search starts one character before it and finds the end
  // of the sixth line. What remains is the head up to where the command name begins.
  const std::string beforeCommand = granted.substr(0, granted.rfind('\n', granted.size() - 2) + 1);
  struct Case {
    const char* what;
    std::string head;
    std::optional<std::string> reply;  // nothing: send the whole call
  };
  // The wrong key expects an empty string, not a missing value: the sender is told to stop without
  // learning why. The missing page URL and the overlong name are refused without numbers. The
  // overlong name has no line end after it, so it must be judged while still incomplete.
  const std::vector<Case> cases = {
      {"a granted call", headOf(wireText("plugin:app|version")), std::nullopt},
      {"another origin", headOf(wireTextFrom("https://evil.example/", "plugin:app|version")), acl},
      {"the channel fetch: never exactly its shape when large",
       headOf(wireTextFrom("https://evil.example/", "plugin:__SHELL_CHANNEL__|fetch")),
       "11\n22\n" + rejected("Command plugin:__SHELL_CHANNEL__|fetch not allowed by ACL")},
      {"an application command", headOf(wireText("greet")),
       "11\n22\n" + rejected("Command greet not found")},
      {"the wrong key", headOf(wireText("plugin:app|version", "{}", "HelloWorldHelloWorlD")), ""},
      {"no page URL", headOf(wireTextFrom("", "plugin:app|version")),
       rejected("unreadable call: missing page origin")},
      {"a command name cut off long", beforeCommand + std::string(5000, 'c'),
       rejected("unreadable call: command name is longer than 4096 bytes")},
      {"a bundle",
       headOf(wireText("plugin:app|version", "{}", kTestKey, "", 'j', 11, 22, kHostedPage, 'b')),
       rejected("unreadable call: a bundle's head")},
  };
  BridgeTestApp test;
  test.whileRunning([&] {
    for (const auto& c : cases)
      EXPECT_EQ(test.dispatcher->judgeHead("main", c.head), c.reply) << c.what;
    // The head that was granted for "main" is refused here, so the verdict depends on the window
    // label passed in and not on the head alone.
    EXPECT_EQ(test.dispatcher->judgeHead("settings", headOf(wireText("plugin:app|version"))), acl);
  });
}

// The body is 11 bytes longer than kMaxCallReadInPlaceBytes, because of the JSON around the x's.
// The command it names runs on the main thread, so a small call sent later could overtake it
// unless the large one kept its place.
TEST(CallPath, ALargeCallIsReadOnAWorkerAndItsCommandKeepsItsPlace) {
  // Arguments too large to read on the main thread, for a command that runs there.
  const std::string large =
      R"({"blob":")" + std::string(bridge::kMaxCallReadInPlaceBytes, 'x') + R"("})";
  BridgeTestApp test;
  test.whileRunning([&] {
    std::vector<std::string> answers;  // main thread, in the order the commands ran
    // `text` comes in as the arguments and is replaced by the whole wire text. The callback number
    // serves as the mark by which the answers are told apart.
    auto send = [&](std::string text, uint32_t callback) {
      text = wireText("plugin:image|from_path", text, kTestKey, "", 'j', callback, 22);
      test.dispatcher->handle({.windowLabel = "main",
                               .webviewLabel = "main",
                               .text = std::move(text),
                               .reply = [&answers](const std::string& a) {
                                 std::string_view reply = a;
                                 // Keeps only the first line of the reply, which is the callback
                                 // number, copied because `reply` is just a view of the argument.
                                 answers.emplace_back(reply.substr(0, reply.find('\n')));
                               }});
    };
    send(large, 1);
    // Nothing of it ran on this thread: its answer can only come after a worker read it.
    EXPECT_TRUE(answers.empty());
    // Small enough to be read in place, and its command would run at once if nothing were ahead of
    // it.
    send(R"({"small":true})", 2);
    EXPECT_TRUE(answers.empty()) << "a later call overtook the large one";
    // The worker hands its result over through the main thread, so pending tasks must be run here
    // until both answers are in. The count only limits the wait, to at least five seconds.
    for (int i = 0; i < 5000 && answers.size() < 2; ++i) {
      test.platform.runPending(false);
      std::this_thread::sleep_for(std::chrono::milliseconds(1));
    }
    EXPECT_EQ(answers, (std::vector<std::string>{"1", "2"}));

    // Read on a worker, a large call is judged and answered like any other.
    auto remote =
        wireText("plugin:app|version", large, kTestKey, "", 'j', 11, 22, "https://evil.example/");
    // A refused large call runs no main-thread command, yet the from_path call after it is still
    // answered, so it does not leave the line blocked.
    EXPECT_EQ(test.call(remote), rejected("Command plugin:app|version not allowed by ACL"));
    auto parsed = test.call(wireText("plugin:image|from_path", large));
    ASSERT_TRUE(parsed && parsed->starts_with("O"));
    EXPECT_EQ(nlohmann::json::parse(parsed->substr(1))["args"]["blob"].get<std::string>().size(),
              bridge::kMaxCallReadInPlaceBytes);
    // The same arguments for a command that runs on a worker; the main-thread call after it must
    // still get its turn.
    auto worker = test.call(wireText("plugin:image|size", large));
    EXPECT_EQ(worker, "BAP8=");
    EXPECT_EQ(test.call(wireText("plugin:image|from_path", large + "]")),
              rejected("unreadable call: body is not JSON"));
  });
}

// from_path answers with what it sees of its own call, so the test can compare the invocation's
// fields with what was sent.
TEST(CallPath, CommandsSeeHeadersAndTheCallingPageFromTheRequest) {
  BridgeTestApp test;
  test.whileRunning([&] {
    // The arguments carry a pageUrl of their own, naming a remote page. It must stay a plain
    // argument and not replace the page the call reports as its maker.
    auto answer =
        test.call(wireText("plugin:image|from_path", R"({"pageUrl":"https://evil.example/"})",
                           kTestKey, R"([["X-One","1"],["x-two","2"]])"));
    ASSERT_TRUE(answer);
    // Skips the O in front of the JSON value.
    auto value = nlohmann::json::parse(answer->substr(1));
    // The names keep their spelling and the pairs their order.
    EXPECT_EQ(value["headers"], nlohmann::json::parse(R"([["X-One","1"],["x-two","2"]])"));
    EXPECT_EQ(value["pageUrl"], kHostedPage);
    EXPECT_EQ(value["window"], "main");
    // The number of grant scopes attached to the call: one for this command on the hosted page.
    EXPECT_EQ(value["grants"], 1);
  });
}

TEST(CallPath, FallbackAnswersGoToTheCallingDocumentOnly) {
  // The answer names the calling document's token; the bridge's half in any other document
  // ignores it.
  auto answerFor = [](uint32_t callback, uint32_t error, std::string reply) {
    // The reply is written as a JSON string, so its line ends and quotes are escaped inside the
    // script. answerFor(5, 6, "O\"dovra\"") gives
    // window.__shellBridgeAnswer("doc0token","5\n6\nO\"dovra\"").
    return "window.__shellBridgeAnswer(\"doc0token\"," +
           nlohmann::json(std::to_string(callback) + "\n" + std::to_string(error) + "\n" + reply)
               .dump() +
           ")";
  };
  BridgeTestApp test;
  test.whileRunning([&] {
    EXPECT_EQ(test.callByFallback(fallbackText("plugin:app|name", "{}", 5, 6)),
              std::vector<std::string>{answerFor(5, 6, "O\"dovra\"")});
    EXPECT_EQ(test.callByFallback(fallbackText("plugin:shell|open", "{}", 5, 6)),
              std::vector<std::string>{
                  answerFor(5, 6, "E\"Command plugin:shell|open not allowed by ACL\"")});
    // From a worker, through the main thread.
    EXPECT_EQ(test.callByFallback(fallbackText("plugin:image|size", "{}", 5, 6)),
              std::vector<std::string>{answerFor(5, 6, "BAP8=")});
    // An unreadable call is refused through its error callback when that was readable.
    auto unreadable = std::string(kTestKey) + "\nf\ndoc0token\n" + kHostedPage + "\nx\n6\n";
    // The callback line holds "x", which is no number, so 0 stands in its place; the error number
    // 6 was readable and carries the refusal.
    EXPECT_EQ(
        test.callByFallback(unreadable),
        std::vector<std::string>{answerFor(0, 6, "E\"unreadable call: missing callback number\"")});
    // Both numbers were read before the body's kind was refused, so both appear in the answer.
    EXPECT_EQ(test.callByFallback(
                  wireText("plugin:app|name", "a=b", kTestKey, "", 'x', 5, 6, kHostedPage, 'f')),
              std::vector<std::string>{
                  answerFor(5, 6, "E\"unreadable call: body is neither JSON nor raw bytes\"")});
    // The text ends before the numbers, so there is no callback to answer through. Expecting 0
    // answers makes callByFallback return without waiting: it sees only the scripts run during
    // handle() itself.
    EXPECT_TRUE(test.callByFallback(std::string(kTestKey) + "\nf\nx\ny\n", 0).empty());
    EXPECT_TRUE(test.callByFallback(wireText("plugin:app|name", "{}", "wrong"), 0).empty());
  });
}

TEST(CallPath, CallsAreJudgedByTheDocumentThatMadeThem) {
  // The window has moved on to the hosted page; a call the remote page made before it was
  // replaced is still the remote page's.
  BridgeTestApp test;
  test.whileRunning([&] {
    // Only the window's record of loads changes. The next call still names the remote page in its
    // own text, and that is what it must be judged by.
    test.platform.window("main")->loaded.push_back(kHostedPage);
    EXPECT_EQ(test.call(wireTextFrom("https://evil.example/", "plugin:app|version")),
              rejected("Command plugin:app|version not allowed by ACL"));
    // Same window and same command as above; only the page named in the call differs, and with it
    // the outcome.
    EXPECT_EQ(test.call(wireTextFrom(kHostedPage, "plugin:app|version")), "O\"1.6.3\"");
  });
}

TEST(CallPath, KeylessCallsStayUnansweredHoweverMany) {
  // Each gets the empty "no answer" reply at once: nothing is held for them, and the bridge's
  // script settles nothing with it.
  BridgeTestApp test;
  test.whileRunning([&] {
    size_t replies = 0, nonEmpty = 0;
    for (int i = 0; i < 10000; ++i) {
      test.dispatcher->handle({.windowLabel = "main",
                               .webviewLabel = "main",
                               .text = wireText("plugin:app|version", "{}", "wrong"),
                               .reply = [&](std::string text) {
                                 ++replies;
                                 if (!text.empty()) ++nonEmpty;
                               }});
    }
    // Nothing was drained since the loop, so the replies must have come inside handle(). That is
    // also why the callbacks may hold references to these counters.
    EXPECT_EQ(replies, 10000u);
    EXPECT_EQ(nonEmpty, 0u);
    // A real call is still answered.
    EXPECT_EQ(test.call(wireText("plugin:app|version")), "O\"1.6.3\"");
  });
}

// One call's lines inside a bundle.
std::string bundlePart(uint32_t callback, std::string_view command, std::string_view body = "{}",
                       char kind = 'j') {
  return std::to_string(callback) + "\n" + std::to_string(callback + 1) + "\n" +
         nlohmann::json(std::string(command)).dump() + "\n\n" + kind + "\n" + std::string(body);
}

std::string bundleText(const std::vector<std::string>& parts, std::string key = kTestKey,
                       std::string_view pageUrl = kHostedPage) {
  // A bundle names the key, document and page once, followed by the number of calls.
  std::string text = key + "\nb\n" + kTestDocument + "\n" + std::string(pageUrl) + "\n" +
                     std::to_string(parts.size());
  // The line end goes in front of each part, so the text does not end with one; an empty bundle
  // ends with its count, 0.
  for (const auto& part : parts) text += "\n" + part;
  return text;
}

// A bundle's reply split into its answers, "<callback>\n<error>\n<answer>" each.
std::vector<std::string> answersIn(std::string_view reply) {
  std::vector<std::string> answers;
  while (!reply.empty()) {
    size_t end = 0;
    // An answer is three lines long, so it ends at the third line end, or at the end of the reply
    // for the last one. In "1\n2\nOa\n3\n4\nEb" the first end is at 6 and 7 characters are
    // dropped. Stopping at npos matters: npos + 1 is 0 and would restart the search from the
    // front.
    for (int line = 0; line < 3 && end != std::string_view::npos; ++line)
      end = reply.find('\n', line == 0 ? 0 : end + 1);
    answers.emplace_back(reply.substr(0, end));
    reply.remove_prefix(end == std::string_view::npos ? reply.size() : end + 1);
  }
  return answers;
}

// The six calls mix the outcomes a lone call can have: answered at once, refused by permission,
// answered by a worker, unreadable, throwing, and answered with arguments. One bad call must not
// cost the others their answers.
TEST(CallPath, BundledCallsAreEachAnsweredOnce) {
  BridgeTestApp test;
  test.whileRunning([&] {
    // Answered while the bundle is handled: in the reply, in the order answered. The
    // worker's answer is in the reply or, when it came later, in a script for the calling
    // document.
    auto reply = test.call(bundleText({
                               bundlePart(1, "plugin:app|version"),
                               bundlePart(3, "plugin:shell|open"),
                               bundlePart(5, "plugin:image|size"),
                               bundlePart(7, "plugin:app|name", "{}", 'x'),
                               bundlePart(9, "plugin:image|rgba"),
                               bundlePart(11, "plugin:path|join", "{\"paths\":[\"a\",\"b\"]}"),
                           }),
                           "main", "");
    ASSERT_TRUE(reply);
    auto answers = answersIn(*reply);
    const std::string worker = "5\n6\nBAP8=";
    // std::erase returns how many it removed. Taking the worker's answer out leaves a fixed list
    // to compare, and 0 means it was not in the reply and must still come as a script.
    auto late = std::erase(answers, worker) == 0;
    EXPECT_EQ(answers,
              (std::vector<std::string>{
                  "1\n2\nO\"1.6.3\"",
                  "3\n4\n" + rejected("Command plugin:shell|open not allowed by ACL"),
                  "7\n8\n" + rejected("unreadable call: body is neither JSON nor raw bytes"),
                  "9\n10\n" + rejected("boom"),
                  "11\n12\nO\"a/b\"",
              }));
    // A reference, so scripts the window runs during the wait below show up in it.
    auto& scripts = test.platform.window("main")->bridgeEvaluated;
    for (int i = 0; i < 3000 && late && scripts.empty(); ++i) {
      test.platform.runPending(false);
      std::this_thread::sleep_for(std::chrono::milliseconds(1));
    }
    // Exactly one script when the answer was late and none otherwise: an answer already in the
    // reply must not be delivered a second time.
    EXPECT_EQ(
        scripts,
        late ? std::vector<std::string>{R"(window.__shellBridgeAnswer("doc0token","5\n6\nBAP8="))"}
             : std::vector<std::string>{});

    // Judged by the document that made them, like lone calls.
    EXPECT_EQ(test.call(bundleText(
                            {bundlePart(1, "plugin:app|version"), bundlePart(3, "plugin:app|name")},
                            kTestKey, "https://evil.example/"),
                        "main", ""),
              "1\n2\n" + rejected("Command plugin:app|version not allowed by ACL") + "\n3\n4\n" +
                  rejected("Command plugin:app|name not allowed by ACL"));
    // Without the key, or with broken framing: no answer for any of them.
    for (const auto& text :
         {bundleText({bundlePart(1, "plugin:app|version")}, "wrong"),
          bundleText({bundlePart(1, "plugin:app|version")}) + "\nextra", bundleText({}),
          std::string(kTestKey) + "\nb\n" + kTestDocument + "\n" + kHostedPage + "\nmany\n" +
              bundlePart(1, "plugin:app|version")})
      EXPECT_EQ(test.call(text, "main", ""), std::nullopt) << text;
  });
}

TEST(CallPath, MessagesFromFramesAreNotCalls) {
  // A frame's message is refused even with the right key and the hosted page's URL.
  BridgeTestApp test;
  bridge::ScriptBridge host(test.app, *test.state);
  test.whileRunning([&] {
    std::vector<std::string> replies;
    // The same text goes out twice and only the frame flag differs, so the flag alone decides the
    // outcome.
    for (bool mainFrame : {false, true}) {
      host.onScriptMessage("main", platform::ScriptMessage{
                                       .body = wireText("plugin:app|version"),
                                       .fromMainFrame = mainFrame,
                                       .reply = [&](std::string text) { replies.push_back(text); },
                                   });
    }
    // The answer may need pending tasks to run before it arrives; the count keeps a missing reply
    // from hanging the test.
    for (int i = 0; i < 1000 && replies.size() < 2; ++i) test.platform.runPending(false);
    // The frame's message gets the empty "no answer" reply. The other keeps its two numbers,
    // because the host's replies do not pass through call(), which would strip them.
    EXPECT_EQ(replies, (std::vector<std::string>{"", "11\n22\nO\"1.6.3\""}));
  });
}

TEST(CallPath, AWindowShowingTheFailedLoadPageHasNoGrants) {
  // The page stands in for a hosted page's load, with its URL, yet grants nothing.
  BridgeTestApp test;
  bridge::ScriptBridge host(test.app, *test.state);
  test.whileRunning([&] {
    std::vector<std::string> replies;
    for (bool showing : {true, false}) {
      // The first pass sets the mark for the window and the second clears it again; the message
      // itself is the same both times.
      test.app.setShowsLoadFailurePage("main", showing);
      // The frame flag is left at its default, which counts as the main frame: the second pass is
      // answered.
      host.onScriptMessage("main", platform::ScriptMessage{
                                       .body = wireText("plugin:app|version"),
                                       .reply = [&](std::string text) { replies.push_back(text); },
                                   });
    }
    for (int i = 0; i < 1000 && replies.size() < 2; ++i) test.platform.runPending(false);
    // Empty while the failed-load page shows, although the text names the hosted page; answered
    // normally once it no longer does.
    EXPECT_EQ(replies, (std::vector<std::string>{"", "11\n22\nO\"1.6.3\""}));
  });
}

// What the bridge's world of the calling document is handed for one channel message.
std::string channelNotice(const std::string& text) {
  // Builds the expected script with the functions the bridge itself provides, so comparisons made
  // with it check the choice of notice, its numbers and its document, not the wording of the
  // script.
  return platform::bridgeWorldScript(platform::BridgeDelivery::Notice, kTestDocument,
                                     pageNotice(PageNotice::Channel, text));
}

// Each round sends one JSON text, one byte string and the end through a channel, giving the
// indexes 0, 1 and 2. JSON text is inline up to 8191 bytes: 8189 characters plus two quotes fit,
// 8190 make 8192 and are queued. Raw bytes are inline up to 1023 and queued from 1024.
TEST(Channels, DeliverInlineUpToTheLimitsAndQueueLargerMessages) {
  struct SizeCase {
    size_t size;
    bool jsonInline, bytesInline;
  };
  // A JSON string of n characters is n + 2 bytes of JSON text.
  for (auto c : {SizeCase{1, true, true}, SizeCase{1023, true, true}, SizeCase{1024, true, false},
                 SizeCase{8189, true, false}, SizeCase{8190, false, false}}) {
    // A new application for each size, so that the item numbers of queued messages start at 0
    // again.
    BridgeTestApp test;
    test.whileRunning([&] {
      auto args = nlohmann::json{{"onEvent", "__CHANNEL__:77"}, {"size", c.size}}.dump();
      // The command sends its three notices before it resolves, so once its one answer has arrived
      // the notices are there as well.
      auto answers = test.callByFallback(fallbackText("plugin:image|from_bytes", args, 1, 2));
      ASSERT_EQ(answers.size(), 1u) << c.size;
      // Everything went to the calling document's bridge half: the answer and three notices.
      std::vector<std::string> delivered;
      for (const auto& script : test.platform.window("main")->bridgeEvaluated)
        if (script.starts_with("window.__shellBridgeNotice(")) delivered.push_back(script);
      ASSERT_EQ(delivered.size(), 3u) << c.size;
      auto fetch = [&](uint64_t item, std::string_view document = kTestDocument) {
        std::string text = wireText("plugin:__SHELL_CHANNEL__|fetch", "null", kTestKey,
                                    "[[\"Shell-Channel-Id\",\"" + std::to_string(item) + "\"]]");
        // Replaces the first match, which is the document line of the call, to make the fetch come
        // from another document under the same key.
        text.replace(text.find(kTestDocument), std::string_view(kTestDocument).size(), document);
        return test.call(text);
      };
      // Queued messages are numbered in the order they were queued, and inline ones take no
      // number. With size 1024 the bytes are item 0; with 8190 the text is item 0 and the bytes
      // are item 1.
      uint64_t nextItem = 0;
      if (c.jsonInline) {
        EXPECT_EQ(delivered[0], channelNotice(channelMessageNotice(
                                    77, 0, "\"" + std::string(c.size, 'x') + "\"")));
      } else {
        EXPECT_EQ(delivered[0], channelNotice(channelFetchNotice(77, 0, nextItem)));
        // Moves on to the next item number only when the text was queued, so the bytes below are
        // looked up under the right one.
        EXPECT_EQ(fetch(nextItem++), "O\"" + std::string(c.size, 'x') + "\"");
      }
      if (c.bytesInline) {
        EXPECT_EQ(delivered[1],
                  channelNotice(channelBytesNotice(77, 1, std::string(c.size, '\x01'))));
      } else {
        EXPECT_EQ(delivered[1], channelNotice(channelFetchNotice(77, 1, nextItem)));
        // Only the document the message went to may fetch it, and only once.
        EXPECT_EQ(fetch(nextItem, "otherdocument"), "E\"data not found\"");
        // Still there after the other document's attempt: a refused fetch does not use the item
        // up.
        EXPECT_EQ(fetch(nextItem), "B" + base64::encode(std::string(c.size, '\x01')));
        // The fetch before this one took the item out of the store.
        EXPECT_EQ(fetch(nextItem), "E\"data not found\"");
      }
      // The end takes an index of its own, right after the last message.
      EXPECT_EQ(delivered[2], channelNotice(channelEndNotice(77, 2)));
      // The command resolved without a value, which is written as O and null, under the numbers 1
      // and 2 of this call.
      EXPECT_EQ(answers[0], R"(window.__shellBridgeAnswer("doc0token","1\n2\nOnull"))");
    });
  }
  // Written out literally, unlike the comparisons above, so that these lines hold the JSON form of
  // each notice fixed. A message is placed in the notice as JSON and not as a quoted string.
  EXPECT_EQ(channelMessageNotice(7, 3, R"({"a":1})"),
            R"({"callback":7,"index":3,"message":{"a":1}})");
  EXPECT_EQ(channelBytesNotice(7, 3, std::string("\x00\xff", 2)),
            R"({"callback":7,"index":3,"bytes":"AP8="})");
  // The item number is sent as text while the index is a number: a JavaScript number would lose
  // digits of a 64-bit value above 2^53.
  EXPECT_EQ(channelFetchNotice(7, 3, 12), R"({"callback":7,"index":3,"fetch":"12"})");
  EXPECT_EQ(channelEndNotice(7, 3), R"({"callback":7,"index":3,"end":true})");
}

TEST(Channels, KeepIndexOrderAcrossThreads) {
  BridgeTestApp test;
  test.whileRunning([&] {
    // The four threads below share this one channel, so the index is handed out under contention.
    Channel channel(test.app, *test.app.state().find<ChannelStore>(), "main", kTestDocument,
                    ChannelId{5});
    std::vector<std::thread> senders;
    for (int t = 0; t < 4; ++t)
      senders.emplace_back([&] {
        for (int i = 0; i < 50; ++i) channel.send(i);
      });
    for (auto& sender : senders) sender.join();
    // The senders are joined, so one drain here delivers what they posted.
    test.platform.runPending(false);
    const auto& delivered = test.platform.window("main")->bridgeEvaluated;
    // 4 threads with 50 messages each; also keeps the loop below from passing on an empty list.
    ASSERT_EQ(delivered.size(), 200u);
    // The script at position i must carry index i, whichever thread sent it. The quotes are
    // searched with backslashes because the notice sits inside a script string, and the comma
    // keeps index 1 from matching 10.
    for (size_t i = 0; i < delivered.size(); ++i)
      EXPECT_NE(delivered[i].find("\\\"index\\\":" + std::to_string(i) + ","), std::string::npos)
          << delivered[i];
  });
}

TEST(BridgeScripts, PutTheKeyOnlyIntoTheBridgesOwnWorld) {
  BridgeTestApp test;
  bridge::ScriptBridge host(test.app, *test.state);
  auto scripts = host.initScripts("main");
  // Checked first because the lines below use fixed positions from 0 to 5.
  ASSERT_EQ(scripts.size(), 6u);
  for (const auto& script : scripts) EXPECT_TRUE(script.mainFrameOnly);
  EXPECT_EQ(scripts[0].world, platform::ScriptWorld::Bridge);
  // The first script holds the key in clear, and it runs in the bridge's own world, apart from the
  // page's scripts.
  EXPECT_NE(scripts[0].source.find("const key = \"HelloWorldHelloWorld\";"), std::string::npos);
  EXPECT_NE(scripts[1].source.find("Object.defineProperty(window, 'ipc'"), std::string::npos);
  EXPECT_NE(scripts[2].source.find("isNativeShell"), std::string::npos);
  EXPECT_NE(scripts[3].source.find("Object.defineProperty(internals, 'postMessage'"),
            std::string::npos);
  EXPECT_NE(scripts[4].source.find("currentWindow: { label: \"main\" }"), std::string::npos);
  EXPECT_NE(scripts[5].source.find("pattern: \"brownfield\""), std::string::npos);
  // The last script must not freeze Object.prototype, which would change how the page's own code
  // behaves.
  EXPECT_EQ(scripts[5].source.find("Object.freeze(Object.prototype)"), std::string::npos);
  for (size_t i = 0; i < scripts.size(); ++i) {
    EXPECT_EQ(scripts[i].world,
              i == 0 ? platform::ScriptWorld::Bridge : platform::ScriptWorld::Page);
    // Neither of these two marker texts may be left in a finished script.
    EXPECT_EQ(scripts[i].source.find("__SHELL_INVOKE_KEY__"), std::string::npos);
    EXPECT_EQ(scripts[i].source.find("__SHELL_WINDOW_LABEL__"), std::string::npos);
    // Compares two conditions, so it fails both when a page script contains the key and when the
    // first script lacks it.
    EXPECT_EQ(scripts[i].source.find(kTestKey) != std::string::npos, i == 0) << i;
  }
}

}  // namespace
}  // namespace dovra::test
