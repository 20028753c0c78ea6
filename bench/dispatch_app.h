// The command path the bridge benches drive: an application on the platform fake with the
// hosted front end's permission tables, a bridge key and a dispatcher, and the services
// given.
#pragma once

#include <memory>
#include <vector>

#include "bridge/bridge_dispatch.h"
#include "kernel/app.h"
#include "kit/fake_platform.h"

namespace dovra::bench {

inline constexpr const char* kBenchKey = "HelloWorldHelloWorld";

struct DispatchApp {
  test::FakePlatform platform;
  App app;
  bridge::BridgeState state;
  bridge::CallDispatcher dispatcher;

  static std::shared_ptr<CompiledContext> context() {
    auto context = std::make_shared<CompiledContext>();
    context->settings.product.versionText = "1.6.3";
    context->settings.frontEndUrl = url::Url::parse("https://dovraapp.io/").value();
    context->permissions = buildPermissionTables(context->settings.frontEndUrl);
    return context;
  }
  explicit DispatchApp(std::vector<Service> services)
      : app(platform.borrow(), context()),
        state(bridge::BridgeKey::fromText(kBenchKey).value(), app.settings().frontEndUrl),
        dispatcher(app, state) {
    for (auto& service : services) (void)app.registerAndSetUp(std::move(service));
  }
};

}  // namespace dovra::bench
