#include "single_instance/single_instance.h"

#include <cstdio>
#include <cstdlib>
#include <memory>
#include <string>
#include <utility>
#include <vector>

#include "deep_link/deep_link.h"
#include "kernel/app.h"
#include "os/conventions.h"
#include "single_instance/single_instance_guard.h"
#include "support/utf8.h"

namespace dovra {

namespace {

// The guard of this process, from the claim before the platform exists until the exit event.
struct SingleInstanceState {
  std::shared_ptr<SingleInstanceGuard> guard;
};

void endAfterHandOver() {
  // Nothing else of start-up happens in this process: no window, no clean-up of the socket.
  std::fflush(nullptr);
  std::_Exit(0);
}

// Claims the socket or hands over (ending the process).
std::shared_ptr<SingleInstanceGuard> claim(const ShellSettings& settings,
                                           const ProcessEnvironment& environment) {
  // Diagnostics are recorded into a log that has no output in this program.
  auto guard = std::make_shared<SingleInstanceGuard>(socketPathFor(settings.identifier), nullptr);
  if (guard->claimOrHandOver(handOverMessageOf(environment)) ==
      SingleInstanceGuard::Outcome::HandedOver) {
    endAfterHandOver();
  }
  return guard;
}

// Serves later launches from the ready event on: before it, the application could not take
// in their links; until then their messages wait in the socket.
void serveLaterLaunches(App& app, SingleInstanceGuard& guard,
                        const SecondLaunchCallback& callback) {
  auto receive = [&app, callback](HandOver handOver) {
    // Where the system delivers links as command-line arguments of a new launch, the
    // hand-over's are links.
    std::vector<std::string> links;
    if (os::linkArrival() == os::LinkArrival::LaunchArguments)
      links = urlArgumentsOf(handOver.arguments, app.settings().deepLinkSchemes);
    if (callback) callback(app, handOver.arguments, handOver.workingDirectory);
    if (!links.empty()) postOpenedUrls(app, links);
  };
  guard.serve(receive, [&app](std::function<void()> task) {
    app.workers().spawnLongRunning(std::move(task));
  });
}

}  // namespace

std::string socketPathFor(std::string_view identifier) {
  std::string path = "/tmp/";
  for (char c : identifier) path += (c == '.' || c == '-') ? '_' : c;
  path += "_si.sock";
  return path;
}

std::string handOverMessageOf(const ProcessEnvironment& environment) {
  std::vector<std::string> arguments;
  for (const auto& argument : environment.args) arguments.push_back(utf8::repaired(argument));
  const auto& directory = environment.workingDirectory;
  return encodeHandOver(utf8::isValid(directory) ? directory : std::string(), arguments);
}

Service makeSingleInstanceService(SecondLaunchCallback callback) {
  // The claim comes before the platform: a later launch hands over (and ends) even where
  // it could not open a display.
  auto claimed = std::make_shared<std::shared_ptr<SingleInstanceGuard>>();
  Service service;
  service.name = "single-instance";
  service.beforePlatform = [claimed](const ShellSettings& settings,
                                     const ProcessEnvironment& environment) {
    *claimed = claim(settings, environment);
  };
  service.setup = [claimed](App& app, const nlohmann::json*) -> Status {
    auto guard = std::exchange(*claimed, nullptr);
    if (!guard) {
      const auto* environment = app.state().find<ProcessEnvironment>();
      guard = claim(app.settings(), environment ? *environment : ProcessEnvironment{});
    }
    app.state().emplace<SingleInstanceState>(SingleInstanceState{std::move(guard)});
    return {};
  };
  service.onRunEvent = [callback = std::move(callback)](App& app, const RunEvent& event) {
    auto* state = app.state().find<SingleInstanceState>();
    if (state == nullptr) return;
    if (event.kind == RunEvent::Kind::Ready) serveLaterLaunches(app, *state->guard, callback);
    if (event.kind == RunEvent::Kind::Exit) state->guard->cleanUp();
  };
  return service;
}

}  // namespace dovra
