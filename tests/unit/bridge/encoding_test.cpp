// Z85 and base64, the key, and reading call texts off the wire.
#include <gtest/gtest.h>

#include <set>

#include "bridge/bridge_key.h"
#include "bridge/transport_wire.h"
#include "platform/bridge_world_script.h"
#include "support/base64.h"
#include "support/json_nesting.h"
#include "support/z85.h"

namespace dovra::bridge {
namespace {

// Z85 turns each 4 bytes into 5 characters, so these 8 bytes become 10. The vector is checked in
// both directions, because an encoder and decoder sharing the same wrong alphabet or byte order
// would still round-trip.
TEST(Z85, MatchesThePublishedTestVector) {
  const std::vector<uint8_t> bytes = {0x86, 0x4F, 0xD2, 0x6F, 0xB5, 0x59, 0xF7, 0x5B};
  EXPECT_EQ(z85::encode(bytes).value(), "HelloWorld");
  EXPECT_EQ(z85::decode("HelloWorld").value(), bytes);
}

TEST(Z85, RefusesMalformedInput) {
  // Z85 has no padding, so a length that is not a multiple of 4 cannot be encoded and gives an
  // error result.
  EXPECT_FALSE(z85::encode(std::vector<uint8_t>{1, 2, 3}));
  EXPECT_FALSE(
      z85::decode("Hello"
                  "Worl"));             // not a multiple of 5
  // Five characters, so the length passes and only the quote mark can cause the refusal.
  EXPECT_FALSE(z85::decode("Hell\""));  // outside the alphabet
  // '#' is digit 84, the highest, so five of them make 85^5 - 1 = 4437053124, which does not fit
  // in 32 bits. The next check holds the other side of that limit: the text for exactly 2^32 - 1
  // still decodes.
  EXPECT_FALSE(z85::decode("#####"));   // above 2^32 - 1
  EXPECT_EQ(z85::decode("%nSc0").value(), (std::vector<uint8_t>{0xff, 0xff, 0xff, 0xff}));
}

TEST(BridgeKey, IsTwentyCharactersOfFreshRandomness) {
  std::set<std::string> seen;
  for (int i = 0; i < 8; ++i) {
    auto key = BridgeKey::generate().value();
    // 20 Z85 characters carry 16 bytes. The decode check below also proves that the text stays
    // within the alphabet.
    EXPECT_EQ(key.text().size(), 20u);
    EXPECT_TRUE(z85::decode(key.text()));
    EXPECT_TRUE(key.matches(key.text()));
    seen.insert(key.text());
  }
  // The set drops duplicates, so a size of 8 means that no two generated keys were equal.
  EXPECT_EQ(seen.size(), 8u);
}

TEST(BridgeKey, MatchesOnlyItsExactText) {
  auto key = BridgeKey::fromText("HelloWorldHelloWorld").value();
  EXPECT_TRUE(key.matches("HelloWorldHelloWorld"));
  // Each text differs in one way: empty, a correct prefix, the case of the last letter, a trailing
  // space, the case of the first letter. A comparison that stopped early, trimmed or ignored case
  // would accept one of them.
  for (std::string_view other :
       {"", "HelloWorld", "HelloWorldHelloWorlD", "HelloWorldHelloWorld ", "helloWorldHelloWorld"})
    EXPECT_FALSE(key.matches(other)) << other;
  EXPECT_FALSE(BridgeKey::fromText("short"));
}

TEST(Base64, RoundTripsEveryLengthAndRefusesNonCanonicalText) {
  std::string bytes;
  // The string grows by one byte after each check, so lengths 0 to 69 are covered and with them
  // all three padding cases. The cast keeps the low 8 bits of length * 37, which brings in bytes
  // above 0x7F as well.
  for (int length = 0; length < 70; ++length) {
    auto text = base64::encode(bytes);
    EXPECT_EQ(base64::decode(text), bytes) << length;
    bytes += static_cast<char>(length * 37);
  }
  // The explicit length is needed because the first byte is NUL, which would otherwise end the
  // string at once.
  EXPECT_EQ(base64::encode(std::string_view("\x00\xff", 2)), "AP8=");
  EXPECT_EQ(base64::encode("abc"), "YWJj");
  // In order: a lone character, missing padding, padding in the middle, too much padding, text
  // after the padding, and a character outside the alphabet.
  for (std::string_view bad : {"A", "AP8", "AP=8", "A===", "AP8=AP8=x", "AP8*"})
    EXPECT_FALSE(base64::decode(bad)) << bad;
}

// Puts a newline between lines and none after the last. A final empty entry therefore shows up
// only as a trailing newline, which the framing tests rely on.
std::string wire(std::vector<std::string> lines) {
  std::string text;
  for (size_t i = 0; i < lines.size(); ++i) text += (i ? "\n" : "") + lines[i];
  return text;
}

// A call's text: key, route, document token and URL, then `rest`.
std::string call(std::string route, std::vector<std::string> rest) {
  std::vector<std::string> lines = {"key", std::move(route), "tok3n", "https://dovraapp.io/a?b#c"};
  lines.insert(lines.end(), rest.begin(), rest.end());
  return wire(lines);
}

TEST(WireCall, ReadsEveryPartInTheOrderItIsJudged) {
  // The reads are views into the text, which must outlive them.
  const std::string text = call("f", {"4294967295", "0", R"("plugin:a|b \"x\"")",
                                      R"([["Shell-Channel-Id","7"],["x","y"]])", "j",
                                      "{\"a\":\n[1,2]}"});
  // Reading goes in three steps, each working on what the previous one left: the message gives
  // route, token and URL, readWireCall splits one call, and decodeWireBody parses headers and
  // body.
  auto message = readWireMessage(text);
  ASSERT_TRUE(message) << message.error().message;
  EXPECT_EQ(message->route, Route::Fallback);
  EXPECT_EQ(message->documentToken, "tok3n");
  EXPECT_EQ(message->documentUrl, "https://dovraapp.io/a?b#c");
  auto call1 = readWireCall(message->calls);
  ASSERT_TRUE(call1) << call1.error().message;
  // 4294967295 is the largest value a 32-bit callback number can hold; the error callback of 0
  // shows that zero is a valid number too.
  EXPECT_EQ(call1->callback, 4294967295u);
  EXPECT_EQ(call1->error, 0u);
  EXPECT_EQ(call1->command, "plugin:a|b \"x\"");
  // Headers and body are still the text they came as until the call is allowed.
  EXPECT_EQ(call1->headers, R"([["Shell-Channel-Id","7"],["x","y"]])");
  EXPECT_EQ(call1->bodyKind, "j");
  // The body holds a newline of its own and comes back whole: in a lone call it is the rest of the
  // text, not a single line.
  EXPECT_EQ(call1->body, "{\"a\":\n[1,2]}");
  auto body = decodeWireBody(*call1);
  ASSERT_TRUE(body) << body.error();
  EXPECT_EQ(body->headers, (Headers{{"Shell-Channel-Id", "7"}, {"x", "y"}}));
  EXPECT_EQ(body->args, nlohmann::json::parse(R"({"a":[1,2]})"));
  EXPECT_FALSE(body->rawBody);

  // An empty headers line means no headers, and kind "b" means a base64 body: "AP8=" becomes the
  // two bytes 00 FF in rawBody.
  const std::string bytesText = call("p", {"1", "2", R"("c")", "", "b", "AP8="});
  auto bytesMessage = readWireMessage(bytesText);
  ASSERT_TRUE(bytesMessage);
  EXPECT_EQ(bytesMessage->route, Route::Primary);
  auto bytesCall = readWireCall(bytesMessage->calls);
  ASSERT_TRUE(bytesCall);
  auto bytes = decodeWireBody(*bytesCall);
  ASSERT_TRUE(bytes);
  EXPECT_TRUE(bytes->headers.empty());
  EXPECT_EQ(bytes->rawBody, std::string("\x00\xff", 2));
}

TEST(WireBundle, SplitsIntoCallsEachReadOnItsOwn) {
  // The first line after the URL is the number of calls. Each call then takes exactly six lines:
  // callback, error callback, command, headers, body kind and body.
  const std::string text =
      call("b", {"3", "1", "2", R"("a")", "", "j", R"({"x":1})", "3", "4", R"("b")", "", "q", "{}",
                 "5", "6", R"("c")", R"([["h","v"]])", "b", "AP8="});
  auto message = readWireMessage(text);
  ASSERT_TRUE(message);
  EXPECT_EQ(message->route, Route::Bundle);
  EXPECT_EQ(message->documentToken, "tok3n");
  auto parts = splitWireBundle(message->calls);
  ASSERT_TRUE(parts) << parts.error();
  ASSERT_EQ(parts->size(), 3u);
  // A part has the same layout as a lone call, so readWireCall takes it unchanged. The blank line
  // is the empty headers line and has to survive the split, or the later fields would shift up.
  EXPECT_EQ((*parts)[0], "1\n2\n\"a\"\n\nj\n{\"x\":1}");
  EXPECT_EQ((*parts)[2], "5\n6\n\"c\"\n[[\"h\",\"v\"]]\nb\nAP8=");
  auto first = readWireCall((*parts)[0]);
  ASSERT_TRUE(first);
  EXPECT_EQ(first->command, "a");
  // An unreadable body is found only once the call is allowed and its body read, alone.
  auto second = readWireCall((*parts)[1]);
  ASSERT_TRUE(second);
  auto secondBody = decodeWireBody(*second);
  ASSERT_FALSE(secondBody);
  EXPECT_EQ(secondBody.error(), "unreadable call: body is neither JSON nor raw bytes");
  auto third = readWireCall((*parts)[2]);
  ASSERT_TRUE(third);
  EXPECT_EQ(decodeWireBody(*third)->rawBody, std::string("\x00\xff", 2));
}

TEST(WireBundle, RefusesFramingThatDoesNotAddUp) {
  const std::vector<std::string> part = {"1", "2", R"("a")", "", "j", "{}"};
  // Builds a bundle holding one good six-line call under any count, with optional lines after it,
  // so that only the framing varies.
  auto with = [&](std::string count, std::vector<std::string> extra = {}) {
    std::vector<std::string> lines = {std::move(count)};
    lines.insert(lines.end(), part.begin(), part.end());
    lines.insert(lines.end(), extra.begin(), extra.end());
    return call("b", lines);
  };
  // False covers both a message that cannot be read and a bundle that cannot be split.
  auto split = [](const std::string& text) {
    auto message = readWireMessage(text);
    return message && splitWireBundle(message->calls).ok();
  };
  // A count of 2 promises more lines than there are, and 0 leaves lines over. Leftovers are
  // refused even when they are a single empty line, and so is a bundle that ends before its count.
  for (const auto& text : {with("2"), with("0"), with(""), with("x"), with("1", {"more"}),
                           with("1", {""}), call("b", {})})
    EXPECT_FALSE(split(text)) << text;
  // The same part with the right count splits, so the refusals above come from the framing and not
  // from the part.
  EXPECT_TRUE(split(with("1")));
}

struct UnreadableCase {
  std::string text;
  std::string message;
  // Empty when the fault came before an error callback number could be read, or when that number
  // was itself the fault.
  std::optional<uint32_t> errorCallback;
  bool tokenRead = true;
};

// The first fault reading `text` as an allowed lone call meets: the text the page gets, the
// error callback it gets it by, and whether the document token was read.
std::optional<UnreadableCase> firstFault(const std::string& text) {
  auto message = readWireMessage(text);
  // Only a fault at this stage can leave the token unread, so the later returns keep the default
  // of true.
  if (!message)
    return UnreadableCase{text, message.error().message, message.error().errorCallback,
                          message.error().documentToken.has_value()};
  auto wire = readWireCall(message->calls);
  if (!wire) return UnreadableCase{text, wire.error().message, wire.error().errorCallback};
  auto body = decodeWireBody(*wire);
  // A body error is plain text with no callback of its own, so the number comes from the call
  // already read.
  if (!body) return UnreadableCase{text, body.error(), wire->error};
  return std::nullopt;
}

TEST(WireCall, NamesWhatIsMissing) {
  // The rows follow reading order. A bad callback number still reports error callback 2, so that
  // number is read before the fault is raised. The command limit counts the quotes: 4095 letters
  // plus 2 make 4097 bytes, one too many. The run of 100,000 brackets and the oversized run of
  // spaces are not JSON either, yet they get the depth and size messages, so those checks come
  // before parsing.
  const std::vector<UnreadableCase> cases = {
      {"key", "unreadable call: missing route", {}, false},
      {wire({"key", "x", "tok", "u", "1", "2"}), "unreadable call: missing route", {}, false},
      {"key\np\n", "unreadable call: missing document token", {}, false},
      {wire({"key", "p", "", "u", "1", "2"}), "unreadable call: missing document token", {}, false},
      {wire({"key", "p", "Tok\"", "u", "1", "2"}),
       "unreadable call: missing document token",
       {},
       false},
      {wire({"key", "p", std::string(65, 'a'), "u", "1", "2"}),
       "unreadable call: missing document token",
       {},
       false},
      {wire({"key", "p", "tok", "", "1", "2"}), "unreadable call: missing page origin", {}},
      {"key\np\ntok\n", "unreadable call: missing page origin", {}},
      {call("p", {"", "2", "\"c\"", "", "j", "{}"}), "unreadable call: missing callback number", 2},
      {call("p", {"1", "-2", "\"c\"", "", "j", "{}"}),
       "unreadable call: missing error callback number",
       {}},
      {call("p", {"1", "4294967296", "\"c\"", "", "j", "{}"}),
       "unreadable call: missing error callback number",
       {}},
      {call("p", {"1", "2", "c", "", "j", "{}"}), "unreadable call: missing command name", 2},
      {call("p", {"1", "2", "5", "", "j", "{}"}), "unreadable call: missing command name", 2},
      {call("p", {"1", "2", "\"" + std::string(4095, 'c') + "\"", "", "j", "{}"}),
       "unreadable call: command name is longer than 4096 bytes", 2},
      {call("p", {"1", "2", "\"c\"", "{}", "j", "{}"}),
       "unreadable call: headers are not a list of text pairs", 2},
      {call("p", {"1", "2", "\"c\"", "[[\"a\",1]]", "j", "{}"}),
       "unreadable call: headers are not a list of text pairs", 2},
      {call("p", {"1", "2", "\"c\"", ""}), "unreadable call: missing headers", 2},
      {call("p", {"1", "2", "\"c\"", "", ""}), "unreadable call: missing body", 2},
      {call("p", {"1", "2", "\"c\"", "", "j", "{"}), "unreadable call: body is not JSON", 2},
      {call("p", {"1", "2", "\"c\"", "", "j", std::string(100'000, '[')}),
       "unreadable call: body is nested deeper than 256 levels", 2},
      {call("p", {"1", "2", "\"c\"", "", "j", std::string(kMaxCallBodyBytes + 1, ' ')}),
       "unreadable call: body is larger than 16 MiB", 2},
      {call("p", {"1", "2", "\"c\"", "", "b", "%%"}), "unreadable call: body is not base64", 2},
      {call("p", {"1", "2", "\"c\"", "", "form", "a=b"}),
       "unreadable call: body is neither JSON nor raw bytes", 2},
  };
  for (const auto& c : cases) {
    auto fault = firstFault(c.text);
    // Stops here if nothing was refused, since the lines below dereference the fault.
    ASSERT_TRUE(fault) << c.message;
    EXPECT_EQ(fault->message, c.message);
    EXPECT_EQ(fault->errorCallback, c.errorCallback) << c.message;
    EXPECT_EQ(fault->tokenRead, c.tokenRead) << c.message;
  }
  // At the limits, a call is read.
  EXPECT_FALSE(firstFault(call("p", {"1", "2", "\"" + std::string(4094, 'c') + "\"", "", "j",
                                     std::string(kMaxCallBodyBytes - 2, ' ') + "{}"})));
}

TEST(JsonNesting, CountsOnlyBracketsOutsideStrings) {
  struct Case {
    std::string text;
    size_t limit;
    // True only when the depth goes past the limit; reaching it exactly is allowed.
    bool deeper;
  };
  // Braces and brackets share one depth, so {"a":[{}]} is 3 deep. Siblings do not add up:
  // [[],[],[]] stays at 2. Stray closers leave the depth at zero, so the two openers after them
  // reach 2 and pass a limit of 1.
  const std::vector<Case> cases = {
      {"1", 0, false},
      {"[]", 0, true},
      {"[[]]", 2, false},
      {R"({"a":[{}]})", 2, true},
      {"[[],[],[]]", 2, false},
      {R"(["[[[[", "\\", "\"[[["])", 1, false},  // brackets in strings, escaped quotes
      {R"(["\\",[[]]])", 2, true},               // an escaped backslash ends no string
      {"]]]][[", 1, true},                       // stray closers do not bank depth
      {std::string(100'000, '[') + std::string(100'000, ']'), json_nesting::kMaxDepth, true},
      {std::string(json_nesting::kMaxDepth, '{'), json_nesting::kMaxDepth, false},
  };
  for (const auto& c : cases)
    EXPECT_EQ(json_nesting::nestsDeeperThan(c.text, c.limit), c.deeper)
        << c.text.substr(0, 40) << " limit " << c.limit;
}

TEST(Answers, EncodeForBothRoutes) {
  CommandOutcome fulfilled{true, {{"a", "é"}}, std::nullopt};
  CommandOutcome rejected{false, nullptr, std::nullopt};
  // With raw bytes present the reply is "B" and their base64, and the null value is not written.
  // Otherwise the prefix is "O" for success or "E" for failure, followed by JSON.
  CommandOutcome bytes{true, nullptr, std::string("\x01\xfe", 2)};
  // 0xFF never occurs in valid UTF-8. The reply must still be produced, so the byte becomes
  // U+FFFD, the bytes EF BF BD.
  CommandOutcome badUtf8{false, std::string("bad \xff"), std::nullopt};
  EXPECT_EQ(encodeReply(fulfilled), "O{\"a\":\"é\"}");
  EXPECT_EQ(encodeReply(rejected), "Enull");
  EXPECT_EQ(encodeReply(bytes), "BAf4=");
  EXPECT_EQ(encodeReply(badUtf8), "E\"bad \xEF\xBF\xBD\"");
  // A script world's delivery carries the same text, numbered, to the calling document.
  std::string numbered;
  // Appends callback 1, error callback 2 and the reply, one per line. The script then carries this
  // as a quoted string, with its newlines and quotes escaped.
  appendNumberedAnswer(numbered, 1, 2, encodeReply(fulfilled));
  EXPECT_EQ(platform::bridgeWorldScript(platform::BridgeDelivery::Answer, "tok", numbered),
            R"(window.__shellBridgeAnswer("tok","1\n2\nO{\"a\":\"é\"}"))");
  // Notices replace invalid UTF-8 in the same way, though this text never went through
  // encodeReply.
  EXPECT_EQ(platform::bridgeWorldScript(platform::BridgeDelivery::Notice, "tok", "bad \xff"),
            "window.__shellBridgeNotice(\"tok\",\"bad \xEF\xBF\xBD\")");
  EXPECT_EQ(platform::bridgeWorldReplaceLocationScript("https://a.b", "https://a.b/?c=\"d\"#e"),
            R"(window.__shellBridgeReplaceLocation("https://a.b","https://a.b/?c=\"d\"#e"))");
}

}  // namespace
}  // namespace dovra::bridge
