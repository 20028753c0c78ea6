// The support layer's helpers: the combinators of Result.
#include <gtest/gtest.h>

#include <optional>
#include <string>

#include "support/result.h"

namespace dovra {
namespace {

// ---- Result combinators ----

Result<int> parsePositive(const std::string& text) {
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
  const Case cases[] = {
      {"8", 4, ""},
      {"7", std::nullopt, "odd: 7"},
      {"x", std::nullopt, "not a number: x"},  // the first error passes through
      {"0", std::nullopt, "zero"},
  };
  for (const auto& c : cases) {
    Result<int> halved = parsePositive(c.input).and_then(half);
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
  Result<size_t> length = std::move(text).transform([](std::string&& s) { return s.size(); });
  EXPECT_EQ(*length, 100u);
  Result<std::string> other = std::string("kept");
  EXPECT_EQ(std::move(other).value_or("fallback"), "kept");
  Result<std::string> failed = fail("no");
  EXPECT_EQ(std::move(failed).value_or("fallback"), "fallback");
}

TEST(ResultTest, TransformToVoidAndStatusCombinators) {
  int seen = 0;
  Status done = parsePositive("3").transform([&](int v) { seen = v; });
  EXPECT_TRUE(done.ok());
  EXPECT_EQ(seen, 3);
  Status notDone = parsePositive("").transform([&](int v) { seen = v * 100; });
  EXPECT_FALSE(notDone.ok());
  EXPECT_EQ(notDone.error(), "not a number: ");
  EXPECT_EQ(seen, 3);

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
