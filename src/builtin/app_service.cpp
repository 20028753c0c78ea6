/*
 * Builds four services for registration. Only "app" has commands, each made by `answer` from a
 * small function that reads the application's settings or returns a fixed value; "resources",
 * "image" and "menu" carry just their names.
 */
#include "build_config.h"
#include "builtin/builtin_services.h"
#include "kernel/app.h"
#include "os/conventions.h"

namespace dovra {
namespace {

// The window shell is versioned with the program.
constexpr const char* kShellVersion = build::kProductVersion;

// The function is moved into the command because the command outlives this call. It runs anew for
// each invocation, on that invocation's application, and has no way to reject.
Command answer(std::function<nlohmann::json(const App&)> value) {
  return mainCommand([value = std::move(value)](Invocation& invocation) {
    invocation.resolve(value(invocation.app()));
  });
}

}  // namespace

Service makeAppService() {
  Service service;
  service.name = "app";
  service.commands = {
      {"name", answer([](const App& app) { return app.settings().product.name; })},
      {"version", answer([](const App& app) { return app.settings().product.versionText; })},
      {"identifier", answer([](const App& app) { return app.settings().identifier; })},
      {"shell_version", answer([](const App&) { return kShellVersion; })},
      {"bundle_type", answer([](const App&) { return std::string(os::bundleType()); })},
      // Desktop platforms can show more than one window.
      {"supports_multiple_windows", answer([](const App&) { return true; })},
  };
  return service;
}

Service makeResourcesService() {
  Service service;
  service.name = "resources";
  return service;
}

Service makeImageService() {
  Service service;
  service.name = "image";
  return service;
}

Service makeMenuService() {
  Service service;
  service.name = "menu";
  return service;
}

}  // namespace dovra
