// The application a unit test drives: a compiled-in context made for the test and an App
// over the fake platform, with a way to run its loop and to call a service's commands.
//
//   test::TestApp test;                             // product "dovra", no windows
//   test::TestApp test(test::TestContext().frontEnd("https://dovraapp.io/")
//                          .window(test::windowSettings("main")).build());
//   test::TestApp test(test::TestApp::Loop::None);  // services without a loop
#pragma once

#include <functional>
#include <memory>
#include <optional>
#include <stdexcept>
#include <string>
#include <utility>
#include <vector>

#include "kernel/app.h"
#include "kernel/compiled_context.h"
#include "kernel/invocation.h"
#include "kit/fake_platform.h"
#include "kit/recording_responder.h"

namespace dovra::test {

// The settings of a window labelled `label`, the rest defaulted.
inline WindowSettings windowSettings(std::string label = "main") {
  WindowSettings settings;
  settings.label = std::move(label);
  return settings;
}

// Builds a compiled-in context for tests: product "dovra", identifier "io.dovraapp.desktop",
// and what a test adds:
//   test::TestContext().frontEnd("https://dovraapp.io/").window(test::windowSettings()).build()
class TestContext {
 public:
  TestContext() : context_(std::make_shared<CompiledContext>()) {
    context_->settings.product.name = "dovra";
    context_->settings.identifier = "io.dovraapp.desktop";
    context_->settings.deepLinkSchemes = {"dovra"};
  }

  // The front end's URL (none by default).
  TestContext& frontEnd(const std::string& url) {
    auto parsed = url::Url::parse(url);
    if (!parsed) throw std::invalid_argument("front end URL: " + parsed.error());
    context_->settings.frontEndUrl = std::move(parsed).value();
    return *this;
  }
  // One more window opened when the loop starts (none by default).
  TestContext& window(WindowSettings settings) {
    context_->settings.windows.push_back(std::move(settings));
    return *this;
  }
  TestContext& version(std::string text) {
    context_->settings.product.versionText = std::move(text);
    return *this;
  }
  // The permission tables built for the front end (empty by default).
  TestContext& permissionTables() {
    context_->permissions = buildPermissionTables(context_->settings.frontEndUrl);
    return *this;
  }

  std::shared_ptr<CompiledContext> build() const { return context_; }

 private:
  std::shared_ptr<CompiledContext> context_;
};

// The plain test context: product "dovra", identifier "io.dovraapp.desktop", nothing else.
inline std::shared_ptr<CompiledContext> testContext() { return TestContext().build(); }

class TestApp {
 public:
  // Queued: posted tasks wait for the loop (run() or platform.runPending()). None: posted
  // tasks run at once on the posting thread, for services driven while no loop runs.
  enum class Loop { Queued, None };

  explicit TestApp(std::shared_ptr<CompiledContext> context = testContext(),
                   Loop loop = Loop::Queued)
      : app(platform.borrow(), std::move(context)) {
    platform.postRunsAtOnce = loop == Loop::None;
  }
  explicit TestApp(Loop loop) : TestApp(testContext(), loop) {}

  // Registers and sets up `services` in order; throws on the first that fails.
  void registerServices(std::vector<Service> services) {
    for (auto& service : services) {
      auto status = app.registerAndSetUp(std::move(service));
      if (!status) throw std::runtime_error(status.error());
    }
  }

  // Runs the loop: the ready event (windows, then `hook`), posted tasks, `body` with the
  // main window, posted tasks again; then the exit event. Returns the exit status.
  int run(const std::function<void(FakeWindow& main)>& body, SetupHook hook = {}) {
    platform.scenario = [&body](FakePlatform& fake, platform::ApplicationDelegate& delegate) {
      delegate.onReady();
      fake.runPending();
      body(*fake.window("main"));
      fake.runPending();
    };
    return app.run(std::move(hook), {});
  }

  // Calls a command of `service` as the bridge would, from the main window; runs what it
  // posted to the loop and returns its answer (none if it did not answer).
  std::optional<CommandOutcome> call(const Service& service, const std::string& command,
                                     nlohmann::json args = nlohmann::json::object()) {
    auto made = makeCall(app, service.name, command, std::move(args));
    service.commands.at(command).handler(*made.invocation);
    platform.runPending(false);
    return made.responder->outcome();
  }

  FakePlatform platform;  // outlives the App, which borrows it
  App app;
};

}  // namespace dovra::test
