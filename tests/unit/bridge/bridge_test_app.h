// An application on the platform fake with the bridge's call path in front of it: the
// shell's own services, the channel service and a few test commands under granted names.
#pragma once

#include <chrono>
#include <future>
#include <memory>
#include <optional>
#include <string>
#include <thread>
#include <vector>

#include "bridge/bridge_dispatch.h"
#include "bridge/bridge_service.h"
#include "bridge/channel.h"
#include "builtin/builtin_services.h"
#include "kernel/app.h"
#include "kit/test_app.h"

namespace dovra::test {

inline constexpr const char* kTestKey = "HelloWorldHelloWorld";
inline constexpr const char* kHostedPage = "https://dovraapp.io/inbox";

inline std::shared_ptr<CompiledContext> bridgeTestContext() {
  WindowSettings window = windowSettings("main");
  window.title = "dovra";
  window.width = 1400;
  window.height = 900;
  return TestContext()
      .frontEnd("https://dovraapp.io/")
      .window(window)
      .version("1.6.3")
      .permissionTables()
      .build();
}

inline constexpr const char* kTestDocument = "doc0token";

// One call text on the wire, as the bridge's script in the page `pageUrl` sends it.
inline std::string wireText(std::string_view command, std::string_view body = "{}",
                            std::string key = kTestKey, std::string headers = "", char kind = 'j',
                            uint32_t callback = 11, uint32_t error = 22,
                            std::string_view pageUrl = kHostedPage, char route = 'p') {
  return key + "\n" + route + "\n" + kTestDocument + "\n" + std::string(pageUrl) + "\n" +
         std::to_string(callback) + "\n" + std::to_string(error) + "\n" +
         nlohmann::json(std::string(command)).dump() + "\n" + headers + "\n" + kind + "\n" +
         std::string(body);
}

// A call of `command` with `body` made by the page at `pageUrl`.
inline std::string wireTextFrom(std::string_view pageUrl, std::string_view command,
                                std::string_view body = "{}") {
  return wireText(command, body, kTestKey, "", 'j', 11, 22, pageUrl);
}

// The same call on the fallback route.
inline std::string fallbackText(std::string_view command, std::string_view body, uint32_t callback,
                                uint32_t error) {
  return wireText(command, body, kTestKey, "", 'j', callback, error, kHostedPage, 'f');
}

class BridgeTestApp : public TestApp {
 public:
  // Commands under names the tables grant, standing in for a real service's.
  static Service testImageService() {
    Service service;
    service.name = "image";
    service.commands["size"] = {CommandThread::Worker, [](Invocation& call) {
                                  call.resolveBytes(std::string("\x00\xff", 2));
                                }};
    service.commands["new"] = {CommandThread::Worker, [](Invocation& call) { call.reject(); }};
    service.commands["rgba"] = {CommandThread::Main,
                                [](Invocation&) { throw std::runtime_error("boom"); }};
    service.commands["from_path"] = {CommandThread::Main, [](Invocation& call) {
                                       nlohmann::json headers = nlohmann::json::array();
                                       for (const auto& [name, value] : call.headers)
                                         headers.push_back({name, value});
                                       call.resolve({{"headers", headers},
                                                     {"pageUrl", call.pageUrl},
                                                     {"window", call.windowLabel},
                                                     {"grants", call.grantScopeIds.size()},
                                                     {"args", call.args}});
                                     }};
    // Streams `count` messages of `size` characters through the channel `onEvent`.
    service.commands["from_bytes"] = {CommandThread::Worker, [](Invocation& call) {
                                        auto channel = Channel::fromArgument(call, "onEvent");
                                        if (!channel) return call.reject(channel.error());
                                        auto size = call.arg<size_t>("size").value_or(1);
                                        channel->send(std::string(size, 'x'));
                                        channel->sendBytes(std::string(size, '\x01'));
                                        channel->close();
                                        call.resolve();
                                      }};
    return service;
  }

  BridgeTestApp() : TestApp(bridgeTestContext()) {
    registerServices({makeAppService(), makePathService(), makeWindowService(),
                      makeWebviewService(), testImageService(), makeChannelService()});
    app.state().emplace<ChannelStore>();
    state = std::make_unique<bridge::BridgeState>(bridge::BridgeKey::fromText(kTestKey).value(),
                                                  app.settings().frontEndUrl);
    dispatcher = std::make_unique<bridge::CallDispatcher>(app, *state);
  }

  // Runs `body` on the "main thread" while the application's loop runs (windows exist).
  void whileRunning(const std::function<void()>& body) {
    platform.scenario = [&](FakePlatform&, platform::ApplicationDelegate& delegate) {
      delegate.onReady();
      body();
    };
    app.run({}, {});
  }

  // Sends a call on the primary route; the answer text, or nothing when none came (or the
  // reply said "no answer"). The callback numbers the reply starts with are checked against
  // `ids` and taken off.
  std::optional<std::string> call(const std::string& text, std::string window = "main",
                                  std::string_view ids = "11\n22\n") {
    auto answer = std::make_shared<std::promise<std::string>>();
    auto future = answer->get_future();
    dispatcher->handle({.windowLabel = window,
                        .webviewLabel = window,
                        .text = text,
                        .reply = [answer](std::string a) { answer->set_value(std::move(a)); }});
    // Answers may come from a worker, through the main thread.
    for (int i = 0; i < 3000; ++i) {
      if (future.wait_for(std::chrono::milliseconds(1)) == std::future_status::ready) {
        auto reply = future.get();
        if (reply.empty()) return std::nullopt;
        if (!reply.starts_with(ids)) return "(answered without the call's numbers) " + reply;
        return reply.substr(ids.size());
      }
      platform.runPending(false);
    }
    return std::nullopt;
  }

  // Sends a call on the fallback route; the answer scripts the window ran in the bridge's
  // world for it (waits for `expectedAnswers` of them), without the notices it also ran.
  std::vector<std::string> callByFallback(const std::string& text, size_t expectedAnswers = 1) {
    auto& delivered = platform.window("main")->bridgeEvaluated;
    auto before = delivered.size();
    auto answers = [&] {
      std::vector<std::string> found;
      for (auto it = delivered.begin() + static_cast<long>(before); it != delivered.end(); ++it)
        if (it->starts_with("window.__shellBridgeAnswer(")) found.push_back(*it);
      return found;
    };
    dispatcher->handle({.windowLabel = "main", .webviewLabel = "main", .text = text, .reply = {}});
    for (int i = 0; i < 3000 && answers().size() < expectedAnswers; ++i) {
      platform.runPending(false);
      std::this_thread::sleep_for(std::chrono::milliseconds(1));
    }
    return answers();
  }

  std::unique_ptr<bridge::BridgeState> state;
  std::unique_ptr<bridge::CallDispatcher> dispatcher;
};

}  // namespace dovra::test
