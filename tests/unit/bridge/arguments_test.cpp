// How a command reads its arguments: the "invalid args" texts, and channel arguments.
#include <gtest/gtest.h>

#include "bridge/channel.h"
#include "kernel/app.h"
#include "kernel/invocation.h"
#include "kit/test_app.h"

namespace dovra {
namespace {

// Pins the exact error texts and values that reading an argument off an Invocation gives, for
// plain types, optionals and channel ids. Each test fills an Invocation through call(), which sets
// the JSON arguments and the raw body directly and dispatches nothing. It then reads single keys
// with arg<T>() and compares either the value or the error text that errorOf() takes out of the
// Result.
class ArgumentsTest : public ::testing::Test {
 protected:
  test::TestApp test{std::make_shared<CompiledContext>()};
  App& app = test.app;

  std::unique_ptr<Invocation> call(nlohmann::json args,
                                   std::optional<std::string> rawBody = std::nullopt) {
    // No responder is given: these tests read arguments and never answer the call.
    auto invocation = std::make_unique<Invocation>(app, nullptr);
    invocation->service = "svc";
    invocation->command = "do_it";
    invocation->args = std::move(args);
    invocation->rawBody = std::move(rawBody);
    return invocation;
  }
};

template <typename T>
std::string errorOf(const Result<T>& result) {
  return result ? std::string("<ok>") : result.error();
}

TEST_F(ArgumentsTest, ReasonsNameTheKeyAndTheBareCommand) {
  // The start shared by the errors, e.g. "invalid args `number` for command `do_it`: " ahead of
  // the reason.
  auto prefix = [](std::string key) { return "invalid args `" + key + "` for command `do_it`: "; };
  // The inner {"a", 2} becomes a JSON array, not an object, because its elements are not pairs
  // themselves.
  auto args = call({{"text", "x"},
                    {"number", 300},
                    {"negative", -1},
                    {"flag", "yes"},
                    {"list", {"a", 2}},
                    {"real", 1.5},
                    {"nothing", nullptr}});
  EXPECT_EQ(errorOf(args->arg<std::string>("missing")),
            prefix("missing") + "command do_it missing required key missing");
  // 300 has the right type but exceeds 255, the largest uint8_t, so it is an invalid value and is
  // not wrapped to 44.
  EXPECT_EQ(errorOf(args->arg<uint8_t>("number")),
            prefix("number") + "invalid value: integer `300`, expected an unsigned integer");
  EXPECT_EQ(errorOf(args->arg<uint32_t>("negative")),
            prefix("negative") + "invalid value: integer `-1`, expected an unsigned integer");
  EXPECT_EQ(errorOf(args->arg<int>("real")),
            prefix("real") + "invalid type: floating point `1.5`, expected a signed integer");
  EXPECT_EQ(errorOf(args->arg<bool>("flag")),
            prefix("flag") + "invalid type: string \"yes\", expected a boolean");
  EXPECT_EQ(errorOf(args->arg<std::string>("nothing")),
            prefix("nothing") + "invalid type: null, expected a string");
  // "a" passes, so the text names the failing element 2 rather than the list.
  EXPECT_EQ(errorOf(args->arg<std::vector<std::string>>("list")),
            prefix("list") + "invalid type: integer `2`, expected a string");
  EXPECT_EQ(errorOf(args->arg<std::vector<std::string>>("text")),
            prefix("text") + "invalid type: string \"x\", expected a sequence");
  // Optional members may be absent or null.
  EXPECT_EQ(args->arg<std::optional<std::string>>("missing").value(), std::nullopt);
  EXPECT_EQ(args->arg<std::optional<std::string>>("nothing").value(), std::nullopt);
  EXPECT_EQ(args->arg<std::string>("text").value(), "x");

  // With a raw body even an optional argument fails, although the same optional read accepts a
  // missing key in JSON arguments.
  auto bytes = call(nullptr, std::string("\x01\x02"));
  EXPECT_EQ(
      errorOf(bytes->arg<std::optional<std::string>>("path")),
      prefix("path") +
          "command do_it expected a value for key path but the IPC call used a bytes payload");
}

TEST_F(ArgumentsTest, ChannelArgumentsNameACallbackNumber) {
  auto args = call({{"ok", "__CHANNEL__:4294967295"},
                    {"prefix", "CHANNEL:1"},
                    {"empty", "__CHANNEL__:"},
                    {"letters", "__CHANNEL__:12a"},
                    {"sign", "__CHANNEL__:-1"},
                    {"big", "__CHANNEL__:4294967296"},
                    {"number", 12}});
  EXPECT_EQ(args->arg<ChannelId>("ok")->callback, 4294967295u);
  // Cuts at the first ": ", which ends the shared prefix, so a reason with its own colon stays
  // whole.
  auto reason = [&](std::string key) {
    auto id = args->arg<ChannelId>(key);
    return id ? std::string("<ok>") : id.error().substr(id.error().find(": ") + 2);
  };
  EXPECT_EQ(reason("prefix"), "invalid channel string");
  EXPECT_EQ(reason("empty"), "invalid channel ID");
  EXPECT_EQ(reason("letters"), "invalid channel ID");
  EXPECT_EQ(reason("sign"), "invalid channel ID");
  // One above the largest 32-bit number: refused, not wrapped to 0.
  EXPECT_EQ(reason("big"), "invalid channel ID");
  EXPECT_EQ(reason("number"), "invalid type: integer `12`, expected a string");
}

}  // namespace
}  // namespace dovra
