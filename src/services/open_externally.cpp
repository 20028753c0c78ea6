#include "services/open_externally.h"

#include "os/conventions.h"

namespace dovra {
namespace {

bool namesNoApplication(std::optional<std::string_view> application) {
  return !application || *application == "inAppBrowser";
}

}  // namespace

OpenerLaunchers OpenerLaunchers::forThisPlatform() {
  auto programs = os::openPrograms();
  return {std::move(programs.open), std::move(programs.openWith)};
}

LaunchRequest openRequest(const OpenerLaunchers& launchers, std::string_view target,
                          std::optional<std::string_view> application) {
  if (namesNoApplication(application)) return {launchers.defaultHandler, {std::string(target)}};
  if (launchers.applicationTool)
    return {*launchers.applicationTool, {std::string(target), "-a", std::string(*application)}};
  return {std::string(*application), {std::string(target)}};
}

Status openExternally(std::string_view target, std::optional<std::string_view> application,
                      const OpenerLaunchers& launchers) {
  LaunchRequest request = openRequest(launchers, target, application);
  if (namesNoApplication(application)) return launchDetached(request);
  return launchAndWait(request);
}

}  // namespace dovra
