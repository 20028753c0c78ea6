#include "program/program.h"

#include <filesystem>
#include <memory>
#include <system_error>

#include "bridge/bridge_service.h"
#include "builtin/builtin_services.h"
#include "deep_link/deep_link.h"
#include "deep_link/deep_link_return.h"
#include "events/events.h"
#include "load_failure/load_failure_service.h"
#include "platform/menu_model.h"
#include "program/startup.h"
#include "services/download_service.h"
#include "services/notification_service.h"
#include "services/opener_service.h"
#include "sign_in/sign_in_service.h"
#include "single_instance/single_instance.h"
#include "web_content/web_content_service.h"

namespace dovra {
namespace {

std::string workingDirectory() {
  std::error_code error;
  auto path = std::filesystem::current_path(error);
  return error ? std::string() : path.string();
}

}  // namespace

void configureProgram(AppBuilder& builder) {
  // A later launch hands its command line over; this program does nothing with it.
  builder.registerService(makeSingleInstanceService([](auto&&...) {}));
  builder.registerService(makeOpenerService(/*interceptLinks=*/true));
  builder.registerService(makeDeepLinkService());
  builder.registerService(makeNotificationService());
  builder.registerService(makeDownloadService());
  auto oauthBridge = makeOAuthBridgeService();
  if (!oauthBridge) fatal("valid plugin");
  builder.registerService(std::move(oauthBridge).value());
  builder.registerService(load_failure::makeLoadFailureService());
  builder.registerService(web_content::makeWebContentService());
  builder.setSetupHook(makeDeepLinkReturnHook());
}

ShellParts shellParts() {
  return ShellParts{
      // No menu is set and the default menu is enabled, so the default menu is chosen; it
      // is kept as application state (the current menu) and installed.
      .installMenu = [](App& app) -> Status {
        auto& menu = app.state().put(std::make_shared<MenuModel>(
            makeDefaultMenu(app.platform().applicationName(), app.settings().product.name)));
        return app.platform().installMenu(menu);
      },
      .ownServices =
          [] {
            return std::vector<Service>{makePathService(),   makeEventService(),
                                        makeWindowService(), makeWebviewService(),
                                        makeAppService(),    makeResourcesService(),
                                        makeImageService(),  makeMenuService()};
          },
      .installBridge =
          [](App& app) {
            installBridge(app);
            return makeChannelService();
          },
  };
}

int runProgram(std::vector<std::string> args, const PlatformFactory& makePlatform) {
  AppBuilder builder;
  configureProgram(builder);
  ProcessEnvironment environment{std::move(args), workingDirectory()};
  // The program's run callback does nothing: every run event is the services' business.
  return startApplication(builder, buildCompiledContext, makePlatform, shellParts(),
                          std::move(environment), [](App&, const RunEvent&) {});
}

}  // namespace dovra
