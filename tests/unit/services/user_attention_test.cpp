/*
 * Checks how the request_user_attention command reads its arguments and what it answers for a
 * window that does not exist. A table feeds argument objects to readAttentionRequest and compares
 * the decoded label and kind, or the start of the error. A second test runs the whole handler and
 * waits for its answer.
 */
#include <gtest/gtest.h>

#include "kit/test_app.h"
#include "services/user_attention.h"

namespace dovra {
namespace {

using nlohmann::json;
using platform::AttentionKind;

// Both arguments are optional, and null counts as absent: a missing label becomes "" and a missing
// value leaves the kind empty. A value that is present must be an object whose `type` matches
// exactly, so "critical" is refused where "Critical" is accepted.
TEST(UserAttention, ReadsLabelAndValue) {
  struct Case {
    const char* name;
    json args;
    std::string label;
    std::optional<AttentionKind> kind;
    std::string error;  // "" when accepted
  };
  const std::string label = "invalid args `label` for command `request_user_attention`: ";
  const std::string value = "invalid args `value` for command `request_user_attention`: ";
  // The last row has two bad arguments and expects the error about the label, which fixes the
  // order of decoding.
  const Case cases[] = {
      {"critical for main",
       {{"label", "main"}, {"value", {{"type", "Critical"}}}},
       "main",
       AttentionKind::Critical,
       ""},
      {"informational",
       {{"label", "main"}, {"value", {{"type", "Informational"}}}},
       "main",
       AttentionKind::Informational,
       ""},
      {"no value", {{"label", "main"}}, "main", std::nullopt, ""},
      {"null value", {{"label", "main"}, {"value", nullptr}}, "main", std::nullopt, ""},
      {"no label", {{"value", {{"type", "Critical"}}}}, "", AttentionKind::Critical, ""},
      {"null label", {{"label", nullptr}}, "", std::nullopt, ""},
      {"label not a text",
       {{"label", 3}},
       "",
       std::nullopt,
       label + "invalid type: integer `3`, expected a string"},
      {"bare text",
       {{"label", "main"}, {"value", "Critical"}},
       "",
       std::nullopt,
       value + "invalid type: string \"Critical\""},
      {"lower-case type",
       {{"value", {{"type", "critical"}}}},
       "",
       std::nullopt,
       value + "unknown variant `critical`"},
      {"object without type",
       {{"value", json::object()}},
       "",
       std::nullopt,
       value + "missing field `type`"},
      {"type not a text",
       {{"value", {{"type", 0}}}},
       "",
       std::nullopt,
       value + "invalid type: integer `0`"},
      {"label checked first", {{"label", false}, {"value", "Critical"}}, "", std::nullopt, label},
  };
  test::TestApp test(test::TestApp::Loop::None);
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    auto call = test::makeCall(test.app, "window", "request_user_attention", c.args);
    auto request = readAttentionRequest(*call.invocation);
    if (c.error.empty()) {
      ASSERT_TRUE(request) << request.error();
      EXPECT_EQ(request->label, c.label);
      EXPECT_EQ(request->kind, c.kind);
    } else {
      ASSERT_FALSE(request);
      // Compares only the beginning, so a row can stop at the prefix, as the last one does, and
      // still show which argument failed.
      EXPECT_TRUE(request.error().starts_with(c.error)) << request.error();
    }
  }
}

TEST(UserAttention, UnknownWindowIsRejected) {
  test::TestApp test(test::TestApp::Loop::None);
  auto command = makeRequestUserAttentionCommand();
  // Only the declared thread is checked here; the handler itself is called directly on the test
  // thread.
  EXPECT_EQ(command.thread, CommandThread::Worker);
  auto call = test::makeCall(test.app, "window", "request_user_attention",
                             {{"label", "settings"}, {"value", {{"type", "Critical"}}}});
  command.handler(*call.invocation);
  auto outcome = call.responder->wait();
  ASSERT_TRUE(outcome);
  EXPECT_FALSE(outcome->ok);
  // The arguments are valid, so the refusal comes from looking up "settings", not from decoding.
  EXPECT_EQ(outcome->value, "window not found");
}

}  // namespace
}  // namespace dovra
