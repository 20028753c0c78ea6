// Building the application: the builder that start-up fills before the settings exist,
// and the build step that turns it, the settings and a platform into a running-ready App.
#pragma once

#include <functional>
#include <memory>
#include <string>
#include <vector>

#include "kernel/app.h"

namespace dovra {

// Creates the platform (its event loop on the calling thread, which becomes the main thread).
using PlatformFactory = std::function<Result<std::unique_ptr<platform::Platform>>(
    const platform::AppIdentity& identity)>;

// The shell's own parts that building the application plugs in, in this order.
struct ShellParts {
  // Chooses, builds and installs the application menu and records it as application state.
  std::function<Status(App&)> installMenu;
  // The shell's own services, in registration order; each is set up as it is registered.
  std::function<std::vector<Service>()> ownServices;
  // Stores the script bridge's shared records and returns its channel service.
  std::function<Service(App&)> installBridge;
};

// What start-up configures before the settings exist: the program's services in
// registration order and the setup hook run at the ready event.
class AppBuilder {
 public:
  // A later registration under the same name replaces the earlier one, at the end.
  void registerService(Service service) { services_.add(std::move(service)); }
  void setSetupHook(SetupHook hook) { setupHook_ = std::move(hook); }

  std::vector<std::string> serviceNames() const { return services_.names(); }
  const SetupHook& setupHook() const { return setupHook_; }

  // Builds the application: runs the program's services' early steps, creates the platform,
  // installs the menu, registers and sets up the shell's own services and the bridge's
  // channel service after the program's services, then sets up the program's services in
  // list order. No window exists yet.
  Result<std::unique_ptr<App>> build(std::shared_ptr<const CompiledContext> context,
                                     const PlatformFactory& makePlatform, const ShellParts& parts,
                                     ProcessEnvironment environment) const;

 private:
  ServiceList services_;
  SetupHook setupHook_;
};

}  // namespace dovra
