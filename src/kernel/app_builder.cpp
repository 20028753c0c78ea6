/*
 * Assembles an App in a fixed sequence: early steps, platform, App, menu, the shell's own
 * services, the bridge, then the remaining setups. The first stage to report a failure ends the
 * build with its error, and a partly built App is destroyed with its unique_ptr. The builder's own
 * service list is only read; the App receives its services through a second list.
 */
#include "kernel/app_builder.h"

namespace dovra {

Result<std::unique_ptr<App>> AppBuilder::build(std::shared_ptr<const CompiledContext> context,
                                               const PlatformFactory& makePlatform,
                                               const ShellParts& parts,
                                               ProcessEnvironment environment) const {
  services_.forEach([&](const Service& service) {
    if (service.beforePlatform) service.beforePlatform(context->settings, environment);
  });
  auto platform = makePlatform(appIdentity(context->settings));
  if (!platform) return fail(platform.error());
  auto app = std::make_unique<App>(std::move(platform).value(), context);
  const auto& icon = context->defaultWindowIcon;
  app->platform().setDefaultWindowIcon({icon.begin(), icon.end()}, kIconSize, kIconSize);

  // The program's services keep their places at the head of the list; they are set up last.
  services_.forEach([&](const Service& service) { app->services().add(service); });

  if (parts.installMenu) {
    if (auto status = parts.installMenu(*app); !status) return fail(status.error());
  }
  if (parts.ownServices) {
    for (auto& service : parts.ownServices()) {
      if (auto status = app->registerAndSetUp(std::move(service)); !status)
        return fail(status.error());
    }
  }
  // The environment is moved away here, so the early steps, which read it by reference, have to
  // come first. The shell's own services were set up before it was stored.
  app->state().put(std::make_shared<ProcessEnvironment>(std::move(environment)));
  if (parts.installBridge) {
    if (auto status = app->registerAndSetUp(parts.installBridge(*app)); !status)
      return fail(status.error());
  }
  if (auto status = app->setUpServices(); !status) return fail(status.error());
  return app;
}

}  // namespace dovra
