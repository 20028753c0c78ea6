// The native call path end to end on the platform fake: key check, origin classification,
// permission check, service and command lookup, argument errors, answers on both routes.
#include <gtest/gtest.h>

#include "bridge_test_app.h"
#include "integration/bridge_host.h"
#include "integration/transport_base64.h"

namespace dovra::testing {
namespace {

struct CallCase {
  const char* what;
  std::string text;
  std::string pageUrl = kHostedPage;
  std::string window = "main";
  std::optional<std::string> answer;  // nothing: the call is dropped unanswered
};

std::string rejected(std::string text) { return "E" + nlohmann::json(text).dump(); }

TEST(CallPath, AnswersEveryKindOfCall) {
  const std::vector<CallCase> cases = {
      {"a command", wireText("plugin:app|version"), kHostedPage, "main", "O\"1.6.3\""},
      {"wrong key", wireText("plugin:app|version", "{}", "HelloWorldHelloWorlD"), kHostedPage,
       "main", std::nullopt},
      {"no key", wireText("plugin:app|version", "{}", ""), kHostedPage, "main", std::nullopt},
      {"nothing at all", "", kHostedPage, "main", std::nullopt},
      {"key only", kTestKey, kHostedPage, "main", rejected("unreadable call: missing route")},
      {"no page URL", wireText("plugin:app|version"), "", "main",
       rejected("unreadable call: missing page origin")},
      {"another origin", wireText("plugin:app|version"), "https://evil.example/", "main",
       rejected("Command plugin:app|version not allowed by ACL")},
      {"hosted host over http", wireText("plugin:app|version"), "http://dovraapp.io/", "main",
       rejected("Command plugin:app|version not allowed by ACL")},
      {"the ACL before the service lookup", wireText("plugin:shell|open"), kHostedPage, "main",
       rejected("Command plugin:shell|open not allowed by ACL")},
      {"a name differing in case", wireText("plugin:app|Version"), kHostedPage, "main",
       rejected("Command plugin:app|Version not allowed by ACL")},
      {"another window", wireText("plugin:app|version"), kHostedPage, "settings",
       rejected("Command plugin:app|version not allowed by ACL")},
      {"a granted service that is not registered", wireText("plugin:tray|new"), kHostedPage, "main",
       rejected("plugin tray not found")},
      {"a granted command a service lacks", wireText("plugin:app|register_listener"), kHostedPage,
       "main", rejected("Command register_listener not found")},
      {"an application command from a local page", wireText("greet"), kHostedPage, "main",
       rejected("Command greet not found")},
      {"an application command from a remote page", wireText("greet"), "https://evil.example/",
       "main", rejected("Command greet not allowed by ACL")},
      {"a missing argument", wireText("plugin:path|join"), kHostedPage, "main",
       rejected(
           "invalid args `paths` for command `join`: command join missing required key paths")},
      {"a raw body", wireText("plugin:path|normalize", "AQI=", kTestKey, "", 'b'), kHostedPage,
       "main",
       rejected("invalid args `path` for command `normalize`: command normalize expected a value "
                "for key path but the IPC call used a bytes payload")},
      {"bytes from a worker", wireText("plugin:image|size"), kHostedPage, "main", "BAP8="},
      {"a rejection without a value", wireText("plugin:image|new"), kHostedPage, "main", "Enull"},
      {"a command that throws", wireText("plugin:image|rgba"), kHostedPage, "main",
       rejected("boom")},
      {"a window query", wireText("plugin:window|inner_size", R"({"label":null})"), kHostedPage,
       "main", R"(O{"height":900,"width":1400})"},
      {"a window that does not exist", wireText("plugin:window|title", R"({"label":"nope"})"),
       kHostedPage, "main", rejected("window not found")},
      {"the channel fetch without its header", wireText("plugin:__SHELL_CHANNEL__|fetch", "null"),
       "https://evil.example/", "main", rejected("missing channel id header")},
      {"the channel fetch of nothing queued",
       wireText("plugin:__SHELL_CHANNEL__|fetch", "null", kTestKey,
                R"([["shell-channel-id","9"]])"),
       kHostedPage, "main", rejected("data not found")},
  };
  BridgeTestApp test;
  test.whileRunning([&] {
    for (const auto& c : cases)
      EXPECT_EQ(test.call(c.text, c.pageUrl, c.window), c.answer) << c.what;
  });
}

// `depth` arrays inside one another, inside the object of arguments.
std::string nestedArgs(size_t depth) {
  return R"({"a":)" + std::string(depth, '[') + std::string(depth, ']') + "}";
}

TEST(CallPath, RefusesBodiesNestedTooDeepBeforeAnythingRecursesOverThem) {
  BridgeTestApp test;
  test.whileRunning([&] {
    // At the bound: read, copied into the result and written back out.
    auto deepest = test.call(wireText("plugin:image|from_path", nestedArgs(255)));
    ASSERT_TRUE(deepest && deepest->starts_with("O"));
    EXPECT_EQ(nlohmann::json::parse(deepest->substr(1))["args"],
              nlohmann::json::parse(nestedArgs(255)));

    for (size_t depth : {256u, 100'000u})
      EXPECT_EQ(test.call(wireText("plugin:image|from_path", nestedArgs(depth))),
                rejected("unreadable call: body is nested deeper than 256 levels"))
          << depth;
  });
}

TEST(CallPath, CommandsSeeHeadersAndTheCallingPageFromTheRequest) {
  BridgeTestApp test;
  test.whileRunning([&] {
    auto answer =
        test.call(wireText("plugin:image|from_path", R"({"pageUrl":"https://evil.example/"})",
                           kTestKey, R"([["X-One","1"],["x-two","2"]])"));
    ASSERT_TRUE(answer);
    auto value = nlohmann::json::parse(answer->substr(1));
    EXPECT_EQ(value["headers"], nlohmann::json::parse(R"([["X-One","1"],["x-two","2"]])"));
    EXPECT_EQ(value["pageUrl"], kHostedPage);
    EXPECT_EQ(value["window"], "main");
    EXPECT_EQ(value["grants"], 1);
  });
}

TEST(CallPath, FallbackAnswersRunTheMatchingCallback) {
  BridgeTestApp test;
  test.whileRunning([&] {
    EXPECT_EQ(test.callByFallback(wireText("plugin:app|name", "{}", kTestKey, "", 'j', 5, 6)),
              std::vector<std::string>{"window.__SHELL_INTERNALS__.runCallback(5,\"dovra\")"});
    EXPECT_EQ(test.callByFallback(wireText("plugin:shell|open", "{}", kTestKey, "", 'j', 5, 6)),
              std::vector<std::string>{
                  "window.__SHELL_INTERNALS__.runCallback(6,\"Command plugin:shell|open not "
                  "allowed by ACL\")"});
    // From a worker, through the main thread.
    EXPECT_EQ(test.callByFallback(wireText("plugin:image|size", "{}", kTestKey, "", 'j', 5, 6)),
              std::vector<std::string>{
                  "window.__SHELL_INTERNALS__.runCallback(5,new Uint8Array([0,255]).buffer)"});
    // An unreadable call is refused through its error callback when that was readable.
    auto unreadable = std::string(kTestKey) + "\nf\n5\n6\n\"c\"\n\nform\n";
    EXPECT_EQ(
        test.callByFallback(unreadable),
        std::vector<std::string>{"window.__SHELL_INTERNALS__.runCallback(6,\"unreadable call: "
                                 "body is neither JSON nor raw bytes\")"});
    EXPECT_TRUE(test.callByFallback(std::string(kTestKey) + "\nf\nx\ny\n", 0).empty());
    EXPECT_TRUE(test.callByFallback(wireText("plugin:app|name", "{}", "wrong"), 0).empty());
  });
}

TEST(Channels, DeliverInlineUpToTheLimitsAndQueueLargerMessages) {
  struct SizeCase {
    size_t size;
    bool jsonInline, bytesInline;
  };
  // A JSON string of n characters is n + 2 bytes of JSON text.
  for (auto c : {SizeCase{1, true, true}, SizeCase{1023, true, true}, SizeCase{1024, true, false},
                 SizeCase{8189, true, false}, SizeCase{8190, false, false}}) {
    BridgeTestApp test;
    test.whileRunning([&] {
      auto args = nlohmann::json{{"onEvent", "__CHANNEL__:77"}, {"size", c.size}}.dump();
      auto scripts = test.callByFallback(
          wireText("plugin:image|from_bytes", args, kTestKey, "", 'j', 1, 2), 4);
      ASSERT_EQ(scripts.size(), 4u) << c.size;
      const std::string run = "window.__SHELL_INTERNALS__.runCallback(77,";
      auto fetchOf = [](uint64_t item, uint32_t index) {
        return channelFetchScript(77, index, item);
      };
      uint64_t nextItem = 0;
      if (c.jsonInline) {
        EXPECT_EQ(scripts[0], run + "{message:\"" + std::string(c.size, 'x') + "\",index:0})");
      } else {
        EXPECT_EQ(scripts[0], fetchOf(nextItem, 0));
        auto fetched =
            test.call(wireText("plugin:__SHELL_CHANNEL__|fetch", "null", kTestKey,
                               "[[\"Shell-Channel-Id\",\"" + std::to_string(nextItem++) + "\"]]"));
        EXPECT_EQ(fetched, "O\"" + std::string(c.size, 'x') + "\"");
      }
      if (c.bytesInline) {
        EXPECT_TRUE(scripts[1].starts_with(run + "{message:new Uint8Array([1")) << scripts[1];
        EXPECT_TRUE(scripts[1].ends_with("]).buffer,index:1})"));
      } else {
        EXPECT_EQ(scripts[1], fetchOf(nextItem, 1));
        auto header = "[[\"Shell-Channel-Id\",\"" + std::to_string(nextItem) + "\"]]";
        auto fetched =
            test.call(wireText("plugin:__SHELL_CHANNEL__|fetch", "null", kTestKey, header));
        EXPECT_EQ(fetched, "B" + bridge::base64Encode(std::string(c.size, '\x01')));
        // Each item is fetched once.
        EXPECT_EQ(test.call(wireText("plugin:__SHELL_CHANNEL__|fetch", "null", kTestKey, header)),
                  "E\"data not found\"");
      }
      EXPECT_EQ(scripts[2], run + "{end:true,index:2})");
      EXPECT_EQ(scripts[3], "window.__SHELL_INTERNALS__.runCallback(1,null)");
    });
  }
}

TEST(Channels, KeepIndexOrderAcrossThreads) {
  BridgeTestApp test;
  test.whileRunning([&] {
    Channel channel(test.app, *test.app.state().find<ChannelStore>(), "main", ChannelId{5});
    std::vector<std::thread> senders;
    for (int t = 0; t < 4; ++t)
      senders.emplace_back([&] {
        for (int i = 0; i < 50; ++i) channel.send(i);
      });
    for (auto& sender : senders) sender.join();
    test.platform.runPending(false);
    const auto& scripts = test.platform.window("main")->evaluated;
    ASSERT_EQ(scripts.size(), 200u);
    for (size_t i = 0; i < scripts.size(); ++i)
      EXPECT_TRUE(scripts[i].ends_with(",index:" + std::to_string(i) + "})")) << scripts[i];
  });
}

TEST(BridgeScripts, InjectTheKeyOnlyIntoTheTransport) {
  BridgeTestApp test;
  bridge::ScriptBridge host(test.app, *test.state);
  auto scripts = host.initScripts("main");
  ASSERT_EQ(scripts.size(), 5u);
  for (const auto& script : scripts) EXPECT_TRUE(script.mainFrameOnly);
  EXPECT_NE(scripts[0].source.find("Object.defineProperty(window, 'ipc'"), std::string::npos);
  EXPECT_NE(scripts[1].source.find("isNativeShell"), std::string::npos);
  EXPECT_NE(scripts[2].source.find("const key = \"HelloWorldHelloWorld\";"), std::string::npos);
  EXPECT_NE(scripts[3].source.find("currentWindow: { label: \"main\" }"), std::string::npos);
  EXPECT_NE(scripts[4].source.find("pattern: \"brownfield\""), std::string::npos);
  EXPECT_EQ(scripts[4].source.find("Object.freeze(Object.prototype)"), std::string::npos);
  for (size_t i = 0; i < scripts.size(); ++i) {
    EXPECT_EQ(scripts[i].source.find("__SHELL_INVOKE_KEY__"), std::string::npos);
    EXPECT_EQ(scripts[i].source.find("__SHELL_WINDOW_LABEL__"), std::string::npos);
    EXPECT_EQ(scripts[i].source.find(kTestKey) != std::string::npos, i == 2) << i;
  }
}

}  // namespace
}  // namespace dovra::testing
