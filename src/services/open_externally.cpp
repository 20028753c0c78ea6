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
  // The open utilities and applications read such a target as an option ("-R", "--args").
  if (target.starts_with('-'))
    return fail("cannot open \"" + std::string(target) +
                "\": a target that begins with \"-\" would be read as an option");
  LaunchRequest request = openRequest(launchers, target, application);
  // The open tool (macOS `open -a`) hands the target over and exits at once; its exit
  // status is the only word of an application it cannot find, so it is waited for. Every
  // other program (the default handler, an application started itself) may run for as long
  // as it likes: started detached, so the call settles once it has started and never holds
  // a worker.
  if (!namesNoApplication(application) && launchers.applicationTool) return launchAndWait(request);
  return launchDetached(request);
}

}  // namespace dovra
