// The support layer's text helpers (UTF-8, header lookup, JSON text, base64) and the
// combinators of Result.
#include <gtest/gtest.h>

#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include <nlohmann/json.hpp>

#include "support/base64.h"
#include "support/headers.h"
#include "support/json_text.h"
#include "support/result.h"
#include "support/utf8.h"

namespace dovra {
namespace {

constexpr std::string_view kFffd = "\xEF\xBF\xBD";

// Builds the expected text where one input yields several replacement characters: times(kFffd, 3)
// is nine bytes.
std::string times(std::string_view text, int count) {
  std::string out;
  for (int i = 0; i < count; ++i) out += text;
  return out;
}

// ---- UTF-8 ----

struct Utf8Case {
  const char* what;
  std::string input;
  bool valid;
  std::string repaired;
};

// A bad stretch becomes one U+FFFD for as long as it is the start of some valid sequence. E2 82
// could still become E2 82 AC, so its two bytes give one. In ED A0 80 the byte A0 may not follow
// ED, so the stretch ends after ED and the two continuation bytes count singly, which makes three.
std::vector<Utf8Case> utf8Cases() {
  return {
      {"empty", "", true, ""},
      {"ASCII", "plain text, long enough for the 8-byte blocks", true,
       "plain text, long enough for the 8-byte blocks"},
      {"two-byte", "\xC3\xA9", true, "\xC3\xA9"},
      {"three-byte", "\xE2\x82\xAC", true, "\xE2\x82\xAC"},
      {"four-byte", "\xF0\x9F\x98\x80", true, "\xF0\x9F\x98\x80"},
      {"largest code point", "\xF4\x8F\xBF\xBF", true, "\xF4\x8F\xBF\xBF"},
      {"U+FFFD itself", std::string(kFffd), true, std::string(kFffd)},
      {"lone continuation", "a\x80z", false, "a" + std::string(kFffd) + "z"},
      {"FF", "\xFF", false, std::string(kFffd)},
      {"overlong two-byte (C0)", "\xC0\xAF", false, times(kFffd, 2)},
      {"overlong two-byte (C1)", "\xC1\xBF", false, times(kFffd, 2)},
      {"overlong three-byte", "\xE0\x80\xAF", false, times(kFffd, 3)},
      {"overlong four-byte", "\xF0\x80\x80\xAF", false, times(kFffd, 4)},
      {"surrogate", "\xED\xA0\x80", false, times(kFffd, 3)},
      {"last before surrogates", "\xED\x9F\xBF", true, "\xED\x9F\xBF"},
      {"above U+10FFFF", "\xF4\x90\x80\x80", false, times(kFffd, 4)},
      {"F5 lead", "\xF5\x80\x80\x80", false, times(kFffd, 4)},
      {"truncated two-byte", "\xC3", false, std::string(kFffd)},
      {"truncated three-byte", "\xE2\x82", false, std::string(kFffd)},
      {"truncated four-byte", "\xF0\x9F\x98", false, std::string(kFffd)},
      {"truncated then ASCII", "\xE2\x82z", false, std::string(kFffd) + "z"},
      {"truncated then a lead", "\xF0\x9F\xC3\xA9", false, std::string(kFffd) + "\xC3\xA9"},
      {"invalid after 8 ASCII bytes", "12345678\xFF", false, "12345678" + std::string(kFffd)},
  };
}

TEST(Utf8Test, ChecksAndRepairsByMaximalSubparts) {
  for (const auto& c : utf8Cases()) {
    EXPECT_EQ(utf8::isValid(c.input), c.valid) << c.what;
    EXPECT_EQ(utf8::repaired(c.input), c.repaired) << c.what;
    // The leading "<" shows that appendRepaired adds to what the string already holds.
    std::string appended = "<";
    utf8::appendRepaired(appended, c.input);
    EXPECT_EQ(appended, "<" + c.repaired) << c.what;
    EXPECT_TRUE(utf8::isValid(utf8::repaired(c.input))) << c.what;
  }
}

TEST(Utf8Test, DecodesCodePointsAndSkipsMaximalSubparts) {
  struct Case {
    std::string text;
    std::vector<char32_t> decoded;
  };
  // The last row is a real U+FFFD in the text: decodeAt returns the same value for it as for a
  // broken sequence, so the result alone cannot tell the two apart.
  const Case cases[] = {
      {"a\xC3\xA9\xE2\x82\xAC\xF0\x9F\x98\x80", {U'a', 0xE9, 0x20AC, 0x1F600}},
      {"\xE2\x82z", {0xFFFD, U'z'}},
      {"\xED\xA0\x80", {0xFFFD, 0xFFFD, 0xFFFD}},
      {"\xF0\x9F\x98", {0xFFFD}},
      {"\xEF\xBF\xBD", {0xFFFD}},
  };
  for (const auto& c : cases) {
    std::vector<char32_t> decoded;
    // The loop has no step of its own: decodeAt has to move pos by at least one byte, on bad input
    // too, or the loop would not end.
    for (size_t pos = 0; pos < c.text.size();) decoded.push_back(utf8::decodeAt(c.text, pos));
    EXPECT_EQ(decoded, c.decoded) << c.text;
  }
}

TEST(Utf8Test, DecodesWellFormedSequencesOnly) {
  // The four-byte character fills offsets 0 to 3, the truncated E2 82 sits at 4 and 5, and z is at
  // 6.
  std::string text = "\xF0\x9F\x98\x80\xE2\x82z";
  size_t pos = 0;
  EXPECT_EQ(utf8::decodeWellFormedAt(text, pos), std::optional<char32_t>(0x1F600));
  EXPECT_EQ(pos, 4u);
  EXPECT_EQ(utf8::decodeWellFormedAt(text, pos), std::nullopt);
  EXPECT_EQ(pos, 4u);  // unmoved
  // After a refusal the caller steps over the bad bytes itself, here 4 + 2 = 6.
  pos = 6;
  EXPECT_EQ(utf8::decodeWellFormedAt(text, pos), std::optional<char32_t>(U'z'));
  EXPECT_EQ(pos, 7u);
}

TEST(Utf8Test, EncodesEveryLength) {
  // The values sit at the length limits: 0x7F is the last of one byte and 0x80 the first of two,
  // 0x7FF and 0x800 part two bytes from three, 0x10000 is the first of four, and 0x10FFFF is the
  // largest code point.
  const std::pair<char32_t, std::string_view> cases[] = {
      {U'a', "a"},
      {0x7F, "\x7F"},
      {0x80, "\xC2\x80"},
      {0x7FF, "\xDF\xBF"},
      {0x800, "\xE0\xA0\x80"},
      {0xFFFD, kFffd},
      {0x10000, "\xF0\x90\x80\x80"},
      {0x10FFFF, "\xF4\x8F\xBF\xBF"},
  };
  for (const auto& [c, encoded] : cases) {
    std::string out;
    utf8::append(out, c);
    EXPECT_EQ(out, encoded) << static_cast<uint32_t>(c);
    size_t pos = 0;
    EXPECT_EQ(utf8::decodeAt(out, pos), c);
  }
}

// ---- Header lookup ----

TEST(HeadersTest, NamesMatchIgnoringAsciiCaseOnly) {
  struct Case {
    std::string_view a, b;
    bool equal;
  };
  // The two cases of an ASCII letter differ by 0x20, and so do the pairs in the last three rows:
  // 0x40 and 0x60, 0x5B and 0x7B, 0xA9 and 0x89. A comparison that ignored that bit in every byte
  // would accept them.
  const Case cases[] = {
      {"Content-Type", "content-type", true},
      {"CONTENT-TYPE", "content-type", true},
      {"x-Dovra-KEY", "X-DOVRA-key", true},
      {"", "", true},
      {"Accept", "Accept-", false},
      {"Accept", "Acceqt", false},
      {"a_b", "A_B", true},
      {"@", "`", false},                // the bytes just before 'A' and 'a' are not letters
      {"[", "{", false},                // nor those just after 'Z' and 'z'
      {"\xC3\xA9", "\xC3\x89", false},  // no folding beyond ASCII
  };
  // Both argument orders are checked, since folding only one side would still pass in one of them.
  for (const auto& c : cases) {
    EXPECT_EQ(equalsIgnoringAsciiCase(c.a, c.b), c.equal) << c.a << " / " << c.b;
    EXPECT_EQ(equalsIgnoringAsciiCase(c.b, c.a), c.equal) << c.b << " / " << c.a;
  }
}

TEST(HeadersTest, FindsTheFirstHeaderOfAName) {
  // X-Key and x-key are the same name to the lookup, so their order in the list decides which
  // value is returned.
  const HeaderList headers = {
      {"Content-Type", "application/json"}, {"X-Key", "one"}, {"x-key", "two"}};
  EXPECT_EQ(findHeader(headers, "content-type"), "application/json");
  EXPECT_EQ(findHeader(headers, "X-KEY"), "one");
  EXPECT_EQ(findHeader(headers, "Accept"), std::nullopt);
  EXPECT_EQ(findHeader({}, "X-Key"), std::nullopt);
}

// ---- JSON text ----

TEST(JsonTextTest, SerialisesCompactlyAndRepairsInvalidUtf8) {
  // nlohmann::json keeps object keys sorted by default, so "a" comes out first although it was
  // parsed second.
  EXPECT_EQ(jsonText(nlohmann::json::parse(R"({"b": [1, 2.5, null], "a": "x"})")),
            R"({"a":"x","b":[1,2.5,null]})");
  EXPECT_EQ(jsonText(nlohmann::json("caf\xC3\xA9")), "\"caf\xC3\xA9\"");  // kept, not escaped
  EXPECT_EQ(jsonText(nlohmann::json("a\xFF"
                                    "b")),
            "\"a" + std::string(kFffd) + "b\"");
  EXPECT_EQ(jsonText(nlohmann::json{{"k", "\xE2\x82"}}), "{\"k\":\"" + std::string(kFffd) + "\"}");
}

TEST(JsonTextTest, QuotesStringLiterals) {
  EXPECT_EQ(jsonStringLiteral(""), "\"\"");
  EXPECT_EQ(jsonStringLiteral("say \"hi\"\n"), R"("say \"hi\"\n")");
  EXPECT_EQ(jsonStringLiteral("</script>"), "\"</script>\"");
  // The length is given because a view built from the bare literal would end at the zero byte and
  // be empty.
  EXPECT_EQ(jsonStringLiteral(std::string_view("\0", 1)), R"("\u0000")");
  EXPECT_EQ(jsonStringLiteral("\xC0\xAF"), "\"" + times(kFffd, 2) + "\"");
}

// ---- base64 ----

TEST(Base64Test, RoundTripsAndRefusesNonCanonicalText) {
  EXPECT_EQ(base64::encode(""), "");
  // Padding follows the length modulo 3: one byte left over gives two characters and "==", two
  // give three and "=", none gives no padding.
  EXPECT_EQ(base64::encode("f"), "Zg==");
  EXPECT_EQ(base64::encode("fo"), "Zm8=");
  EXPECT_EQ(base64::encode("foo"), "Zm9v");
  EXPECT_EQ(base64::decode("Zm8="), "fo");
  EXPECT_EQ(base64::decode("Zm8"), std::nullopt);
}

// ---- Result combinators ----

Result<int> parsePositive(const std::string& text) {
  // find_first_not_of finds nothing in an empty string, so that needs its own test. Checking the
  // digits first matters because std::stoi alone would take "+5" or "5x".
  if (text.empty() || text.find_first_not_of("0123456789") != std::string::npos)
    return fail("not a number: " + text);
  int value = std::stoi(text);
  if (value == 0) return fail("zero");
  return value;
}

Result<int> half(int value) {
  if (value % 2 != 0) return fail("odd: " + std::to_string(value));
  return value / 2;
}

TEST(ResultTest, CombinatorsFollowStdExpected) {
  struct Case {
    std::string input;
    std::optional<int> halved;  // through and_then
    std::string error;          // when not
  };
  // 8 passes both steps. 7 parses and then fails in half, while x and 0 already fail in
  // parsePositive, so half does not run for them.
  const Case cases[] = {
      {"8", 4, ""},
      {"7", std::nullopt, "odd: 7"},
      {"x", std::nullopt, "not a number: x"},  // the first error passes through
      {"0", std::nullopt, "zero"},
  };
  for (const auto& c : cases) {
    Result<int> halved = parsePositive(c.input).and_then(half);
    // An ASSERT, because the lines below read the value or the error according to c.halved, and
    // the Result must hold that one.
    ASSERT_EQ(halved.ok(), c.halved.has_value()) << c.input;
    if (c.halved) {
      EXPECT_EQ(*halved, *c.halved) << c.input;
    } else {
      EXPECT_EQ(halved.error(), c.error) << c.input;
    }
    // transform maps the value and keeps the error.
    Result<std::string> text =
        parsePositive(c.input).transform([](int v) { return std::to_string(v * 10); });
    auto parsed = parsePositive(c.input);
    ASSERT_EQ(text.ok(), parsed.ok()) << c.input;
    if (parsed) {
      EXPECT_EQ(*text, std::to_string(*parsed * 10));
    } else {
      EXPECT_EQ(text.error(), parsed.error());
    }
    // value_or
    EXPECT_EQ(parsePositive(c.input).value_or(-1), parsed ? *parsed : -1) << c.input;
    EXPECT_EQ(parsed.value_or(-1), parsed ? *parsed : -1) << c.input;
  }
}

TEST(ResultTest, CombinatorsMoveTheValue) {
  Result<std::string> text = std::string(100, 'x');
  // A lambda that takes std::string&& compiles only if transform on a moved Result passes the
  // value on as an rvalue.
  Result<size_t> length = std::move(text).transform([](std::string&& s) { return s.size(); });
  EXPECT_EQ(*length, 100u);
  Result<std::string> other = std::string("kept");
  EXPECT_EQ(std::move(other).value_or("fallback"), "kept");
  Result<std::string> failed = fail("no");
  EXPECT_EQ(std::move(failed).value_or("fallback"), "fallback");
}

TEST(ResultTest, TransformToVoidAndStatusCombinators) {
  int seen = 0;
  // A callable returning void leaves no value to hold, so the outcome is a Status: success or the
  // error.
  Status done = parsePositive("3").transform([&](int v) { seen = v; });
  EXPECT_TRUE(done.ok());
  EXPECT_EQ(seen, 3);
  // seen keeps the 3 of the call before, which shows that the callable is skipped on an error.
  Status notDone = parsePositive("").transform([&](int v) { seen = v * 100; });
  EXPECT_FALSE(notDone.ok());
  EXPECT_EQ(notDone.error(), "not a number: ");
  EXPECT_EQ(seen, 3);

  // A default-constructed Status is a success. Its combinators call the function without
  // arguments, as there is no value to pass.
  Status ok;
  Status failed = fail("broken");
  EXPECT_EQ(*ok.transform([] { return 5; }), 5);
  EXPECT_EQ(failed.transform([] { return 5; }).error(), "broken");
  EXPECT_EQ(*ok.and_then([] { return half(10); }), 5);
  EXPECT_EQ(ok.and_then([] { return half(3); }).error(), "odd: 3");
  EXPECT_EQ(failed.and_then([] { return half(10); }).error(), "broken");
  EXPECT_TRUE(ok.and_then([]() -> Status { return {}; }).ok());
}

}  // namespace
}  // namespace dovra
