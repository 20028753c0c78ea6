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

TEST(Z85, MatchesThePublishedTestVector) {
  const std::vector<uint8_t> bytes = {0x86, 0x4F, 0xD2, 0x6F, 0xB5, 0x59, 0xF7, 0x5B};
  EXPECT_EQ(z85::encode(bytes).value(), "HelloWorld");
  EXPECT_EQ(z85::decode("HelloWorld").value(), bytes);
}

TEST(Z85, RefusesMalformedInput) {
  EXPECT_FALSE(z85::encode(std::vector<uint8_t>{1, 2, 3}));
  EXPECT_FALSE(
      z85::decode("Hello"
                  "Worl"));             // not a multiple of 5
  EXPECT_FALSE(z85::decode("Hell\""));  // outside the alphabet
  EXPECT_FALSE(z85::decode("#####"));   // above 2^32 - 1
  EXPECT_EQ(z85::decode("%nSc0").value(), (std::vector<uint8_t>{0xff, 0xff, 0xff, 0xff}));
}

TEST(BridgeKey, IsTwentyCharactersOfFreshRandomness) {
  std::set<std::string> seen;
  for (int i = 0; i < 8; ++i) {
    auto key = BridgeKey::generate().value();
    EXPECT_EQ(key.text().size(), 20u);
    EXPECT_TRUE(z85::decode(key.text()));
    EXPECT_TRUE(key.matches(key.text()));
    seen.insert(key.text());
  }
  EXPECT_EQ(seen.size(), 8u);
}

TEST(BridgeKey, MatchesOnlyItsExactText) {
  auto key = BridgeKey::fromText("HelloWorldHelloWorld").value();
  EXPECT_TRUE(key.matches("HelloWorldHelloWorld"));
  for (std::string_view other :
       {"", "HelloWorld", "HelloWorldHelloWorlD", "HelloWorldHelloWorld ", "helloWorldHelloWorld"})
    EXPECT_FALSE(key.matches(other)) << other;
  EXPECT_FALSE(BridgeKey::fromText("short"));
}

TEST(Base64, RoundTripsEveryLengthAndRefusesNonCanonicalText) {
  std::string bytes;
  for (int length = 0; length < 70; ++length) {
    auto text = base64::encode(bytes);
    EXPECT_EQ(base64::decode(text), bytes) << length;
    bytes += static_cast<char>(length * 37);
  }
  EXPECT_EQ(base64::encode(std::string_view("\x00\xff", 2)), "AP8=");
  EXPECT_EQ(base64::encode("abc"), "YWJj");
  for (std::string_view bad : {"A", "AP8", "AP=8", "A===", "AP8=AP8=x", "AP8*"})
    EXPECT_FALSE(base64::decode(bad)) << bad;
}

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

TEST(WireCall, ReadsEveryPart) {
  auto call1 = decodeWireCall(
      call("f", {"4294967295", "0", R"("plugin:a|b \"x\"")",
                 R"([["Shell-Channel-Id","7"],["x","y"]])", "j", "{\"a\":\n[1,2]}"}));
  ASSERT_TRUE(call1) << call1.error().message;
  EXPECT_EQ(call1->route, Route::Fallback);
  EXPECT_EQ(call1->documentToken, "tok3n");
  EXPECT_EQ(call1->documentUrl, "https://dovraapp.io/a?b#c");
  EXPECT_EQ(call1->callback, 4294967295u);
  EXPECT_EQ(call1->error, 0u);
  EXPECT_EQ(call1->command, "plugin:a|b \"x\"");
  EXPECT_EQ(call1->headers, (Headers{{"Shell-Channel-Id", "7"}, {"x", "y"}}));
  EXPECT_EQ(call1->args, nlohmann::json::parse(R"({"a":[1,2]})"));
  EXPECT_FALSE(call1->rawBody);

  auto bytes = decodeWireCall(call("p", {"1", "2", R"("c")", "", "b", "AP8="}));
  ASSERT_TRUE(bytes);
  EXPECT_EQ(bytes->route, Route::Primary);
  EXPECT_TRUE(bytes->headers.empty());
  EXPECT_EQ(bytes->rawBody, std::string("\x00\xff", 2));
}

struct UnreadableCase {
  std::string text;
  std::string message;
  std::optional<uint32_t> errorCallback;
  bool tokenRead = true;
};

TEST(WireBundle, ReadsEachCallOnItsOwn) {
  auto bundle = decodeWireBundle(
      call("b", {"3", "1", "2", R"("a")", "", "j", R"({"x":1})", "3", "4", R"("b")", "", "q", "{}",
                 "5", "6", R"("c")", R"([["h","v"]])", "b", "AP8="}));
  ASSERT_TRUE(bundle) << bundle.error();
  EXPECT_EQ(bundle->documentToken, "tok3n");
  ASSERT_EQ(bundle->calls.size(), 3u);
  const auto& first = bundle->calls[0];
  ASSERT_TRUE(first);
  EXPECT_EQ(first->route, Route::Bundle);
  EXPECT_EQ(first->documentUrl, "https://dovraapp.io/a?b#c");
  EXPECT_EQ(first->command, "a");
  EXPECT_EQ(first->args, nlohmann::json::parse(R"({"x":1})"));
  // An unreadable call is refused alone, by its own error callback.
  ASSERT_FALSE(bundle->calls[1]);
  EXPECT_EQ(bundle->calls[1].error().message,
            "unreadable call: body is neither JSON nor raw bytes");
  EXPECT_EQ(bundle->calls[1].error().errorCallback, 4u);
  ASSERT_TRUE(bundle->calls[2]);
  EXPECT_EQ(bundle->calls[2]->headers, (Headers{{"h", "v"}}));
  EXPECT_EQ(bundle->calls[2]->rawBody, std::string("\x00\xff", 2));

  EXPECT_TRUE(isWireBundle(call("b", {"1"})));
  EXPECT_FALSE(isWireBundle(call("p", {"1", "2", R"("a")", "", "j", "{}"})));
  // A lone call is never read as a bundle, nor a bundle as a lone call.
  EXPECT_FALSE(decodeWireBundle(call("p", {"1", "2", R"("a")", "", "j", "{}"})));
  EXPECT_FALSE(decodeWireCall(call("b", {"1", "1", "2", R"("a")", "", "j", "{}"})));
}

TEST(WireBundle, RefusesFramingThatDoesNotAddUp) {
  const std::vector<std::string> part = {"1", "2", R"("a")", "", "j", "{}"};
  auto with = [&](std::string count, std::vector<std::string> extra = {}) {
    std::vector<std::string> lines = {std::move(count)};
    lines.insert(lines.end(), part.begin(), part.end());
    lines.insert(lines.end(), extra.begin(), extra.end());
    return call("b", lines);
  };
  for (const auto& text : {with("2"), with("0"), with(""), with("x"), with("1", {"more"}),
                           with("1", {""}), call("b", {})})
    EXPECT_FALSE(decodeWireBundle(text)) << text;
  EXPECT_TRUE(decodeWireBundle(with("1")));
}

TEST(WireCall, NamesWhatIsMissing) {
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
      {call("p", {"1", "2", "\"c\"", "{}", "j", "{}"}),
       "unreadable call: headers are not a list of text pairs", 2},
      {call("p", {"1", "2", "\"c\"", "[[\"a\",1]]", "j", "{}"}),
       "unreadable call: headers are not a list of text pairs", 2},
      {call("p", {"1", "2", "\"c\"", ""}), "unreadable call: missing headers", 2},
      {call("p", {"1", "2", "\"c\"", "", ""}), "unreadable call: missing body", 2},
      {call("p", {"1", "2", "\"c\"", "", "j", "{"}), "unreadable call: body is not JSON", 2},
      {call("p", {"1", "2", "\"c\"", "", "j", std::string(100'000, '[')}),
       "unreadable call: body is nested deeper than 256 levels", 2},
      {call("p", {"1", "2", "\"c\"", "", "b", "%%"}), "unreadable call: body is not base64", 2},
      {call("p", {"1", "2", "\"c\"", "", "form", "a=b"}),
       "unreadable call: body is neither JSON nor raw bytes", 2},
  };
  for (const auto& c : cases) {
    auto decoded = decodeWireCall(c.text);
    ASSERT_FALSE(decoded) << c.message;
    EXPECT_EQ(decoded.error().message, c.message);
    EXPECT_EQ(decoded.error().errorCallback, c.errorCallback) << c.message;
    EXPECT_EQ(decoded.error().documentToken.has_value(), c.tokenRead) << c.text;
  }
}

TEST(JsonNesting, CountsOnlyBracketsOutsideStrings) {
  struct Case {
    std::string text;
    size_t limit;
    bool deeper;
  };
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
  CommandOutcome bytes{true, nullptr, std::string("\x01\xfe", 2)};
  CommandOutcome badUtf8{false, std::string("bad \xff"), std::nullopt};
  EXPECT_EQ(encodeReply(fulfilled), "O{\"a\":\"é\"}");
  EXPECT_EQ(encodeReply(rejected), "Enull");
  EXPECT_EQ(encodeReply(bytes), "BAf4=");
  EXPECT_EQ(encodeReply(badUtf8), "E\"bad \xEF\xBF\xBD\"");
  // A script world's delivery carries the same text, numbered, to the calling document.
  std::string numbered;
  appendNumberedAnswer(numbered, 1, 2, encodeReply(fulfilled));
  EXPECT_EQ(platform::bridgeWorldScript(platform::BridgeDelivery::Answer, "tok", numbered),
            R"(window.__shellBridgeAnswer("tok","1\n2\nO{\"a\":\"é\"}"))");
  EXPECT_EQ(platform::bridgeWorldScript(platform::BridgeDelivery::Event, "tok", "bad \xff"),
            "window.__shellBridgeEvent(\"tok\",\"bad \xEF\xBF\xBD\")");
}

}  // namespace
}  // namespace dovra::bridge
