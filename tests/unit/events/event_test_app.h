// An application on the platform fake for the event, deep-link and deep-link return tests:
// the services under test, one window "main", and a way to call their commands directly.
#pragma once

#include <functional>
#include <memory>
#include <optional>
#include <string>
#include <utility>
#include <vector>

#include "fakes/fake_platform.h"
#include "kernel/app.h"
#include "kernel/invocation.h"

namespace dovra::testing {

inline constexpr const char* kFrontEndUrl = "http://127.0.0.1:18471/";

class RecordingResponder final : public Responder {
 public:
  void respond(CommandOutcome outcome) override { outcome_ = std::move(outcome); }
  std::optional<CommandOutcome> outcome_;
};

class EventTestApp {
 public:
  explicit EventTestApp(std::vector<Service> services,
                        ProcessEnvironment environment = {{"/usr/bin/dovra"}, "/"}) {
    app = std::make_unique<App>(platform.borrow(), context());
    app->state().put(std::make_shared<ProcessEnvironment>(std::move(environment)));
    for (auto& service : services) {
      auto status = app->registerAndSetUp(std::move(service));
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
    return app->run(std::move(hook), {});
  }

  // Calls a command of `service` as the bridge would, from the main window; runs what it
  // posted to the loop and returns its answer (none if it did not answer).
  std::optional<CommandOutcome> call(const Service& service, const std::string& command,
                                     nlohmann::json args = nlohmann::json::object()) {
    auto responder = std::make_shared<RecordingResponder>();
    Invocation invocation(*app, responder);
    invocation.service = service.name;
    invocation.command = command;
    invocation.fullName = "plugin:" + service.name + "|" + command;
    invocation.args = std::move(args);
    service.commands.at(command).handler(invocation);
    platform.runPending(false);
    return responder->outcome_;
  }

  FakePlatform platform;
  std::unique_ptr<App> app;

 private:
  static std::shared_ptr<CompiledContext> context() {
    auto context = std::make_shared<CompiledContext>();
    auto& settings = context->settings;
    settings.product.name = "dovra";
    settings.identifier = "io.dovraapp.desktop";
    settings.frontEndUrl = url::Url::parse(kFrontEndUrl).value();
    WindowSettings window;
    window.label = "main";
    settings.windows = {window};
    return context;
  }
};

}  // namespace dovra::testing
