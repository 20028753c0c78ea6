// A service: a named unit plugged into the application's ordered service list. It may
// bring commands, one page script, a navigation hook, a setup step and a run-event handler.
#pragma once

#include <functional>
#include <map>
#include <optional>
#include <string>
#include <utility>
#include <vector>

#include <nlohmann/json.hpp>

#include "kernel/invocation.h"
#include "kernel/run_event.h"
#include "kernel/settings.h"
#include "platform/platform.h"
#include "support/result.h"
#include "url/url.h"

namespace dovra {

class App;

// The environment of the process, stored as application state while the application is
// built (before the program's services are set up): the command line, program path first,
// and the working directory ("" when it cannot be read).
struct ProcessEnvironment {
  std::vector<std::string> args;
  std::string workingDirectory;
};

// How a command runs: on the worker pool, or on the main thread.
enum class CommandThread { Worker, Main };

struct Command {
  CommandThread thread = CommandThread::Worker;
  std::function<void(Invocation&)> handler;
};

// A command run on the worker pool, and one run on the main thread.
inline Command workerCommand(std::function<void(Invocation&)> handler) {
  return Command{CommandThread::Worker, std::move(handler)};
}
inline Command mainCommand(std::function<void(Invocation&)> handler) {
  return Command{CommandThread::Main, std::move(handler)};
}

// Answers `invocation` with `result`: resolves with its value, or rejects with its error.
template <typename T>
void settle(Invocation& invocation, Result<T> result) {
  if (result) {
    invocation.resolve(std::move(result).value());
  } else {
    invocation.reject(result.error());
  }
}
// Resolves `invocation` (with null) on success, rejects it with the error otherwise.
inline void settle(Invocation& invocation, const Status& status) {
  if (status) {
    invocation.resolve();
  } else {
    invocation.reject(status.error());
  }
}

// Commands by bare name ("notify"), looked up exactly.
using CommandTable = std::map<std::string, Command, std::less<>>;

struct PageScript {
  std::string source;
  bool mainFrameOnly = true;
};

// A navigation as a hook sees it: the parsed target, and what the window told of it (see
// platform::NavigationRequest).
struct Navigation {
  const url::Url& target;
  platform::NavigationKind kind = platform::NavigationKind::TopLevel;
  bool userGesture = false;
};

// Asked, with the service list locked, before a web view loads a URL (main thread).
using NavigationHook =
    std::function<platform::NavigationDecision(App&, platform::Window&, const Navigation&)>;
// Runs once while the application is built; receives the service's settings section or null.
using SetupStep = std::function<Status(App&, const nlohmann::json* section)>;
using RunEventHandler = std::function<void(App&, const RunEvent&)>;
// Runs once before the platform exists, so before a display is opened: for what a service
// must do whether or not the process could ever show a window.
using EarlyStep = std::function<void(const ShellSettings&, const ProcessEnvironment&)>;

struct Service {
  std::string name;
  CommandTable commands;
  std::optional<PageScript> pageScript;
  NavigationHook navigationHook;
  EarlyStep beforePlatform;
  SetupStep setup;
  RunEventHandler onRunEvent;
};

}  // namespace dovra
