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

// The guard of the running instance, kept in the App's state until the exit event.
struct SingleInstanceState {
  std::shared_ptr<SingleInstanceGuard> guard;
};

void endAfterHandOver() {
  // Nothing else of start-up happens in this process: no window, no clean-up of the socket.
  std::fflush(nullptr);
  std::_Exit(0);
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
  Service service;
  service.name = "single-instance";
  service.setup = [callback = std::move(callback)](App& app, const nlohmann::json*) -> Status {
    // Diagnostics are recorded into a log that has no output in this program.
    auto guard =
        std::make_shared<SingleInstanceGuard>(socketPathFor(app.settings().identifier), nullptr);
    auto receive = [&app, callback](HandOver handOver) {
      // Where the system delivers links as command-line arguments of a new launch, the
      // hand-over's are links.
      std::vector<std::string> links;
      if (os::linkArrival() == os::LinkArrival::LaunchArguments)
        links = urlArgumentsOf(handOver.arguments, app.settings().deepLinkSchemes);
      if (callback) callback(app, handOver.arguments, handOver.workingDirectory);
      if (!links.empty()) postOpenedUrls(app, links);
    };
    auto startThread = [&app](std::function<void()> task) {
      app.workers().spawnLongRunning(std::move(task));
    };
    const auto* environment = app.state().find<ProcessEnvironment>();
    auto message = handOverMessageOf(environment ? *environment : ProcessEnvironment{});
    if (guard->claimOrHandOver(message, receive, startThread) ==
        SingleInstanceGuard::Outcome::HandedOver) {
      endAfterHandOver();
    }
    app.state().emplace<SingleInstanceState>(SingleInstanceState{guard});
    return {};
  };
  service.onRunEvent = [](App& app, const RunEvent& event) {
    if (event.kind != RunEvent::Kind::Exit) return;
    if (auto* state = app.state().find<SingleInstanceState>()) state->guard->cleanUp();
  };
  return service;
}

}  // namespace dovra
