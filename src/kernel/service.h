// A service: a named unit plugged into the application's ordered service list. It may
// bring commands, one page script, a navigation hook, a setup step and a run-event handler.
#pragma once

#include <functional>
#include <map>
#include <optional>
#include <string>
#include <utility>

#include <nlohmann/json.hpp>

#include "kernel/invocation.h"
#include "kernel/run_event.h"
#include "platform/platform.h"
#include "support/result.h"
#include "url/url.h"

namespace dovra {

class App;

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

// Asked, with the service list locked, before a web view loads a URL.
using NavigationHook =
    std::function<platform::NavigationDecision(App&, platform::Window&, const url::Url&)>;
// Runs once while the application is built; receives the service's settings section or null.
using SetupStep = std::function<Status(App&, const nlohmann::json* section)>;
using RunEventHandler = std::function<void(App&, const RunEvent&)>;

struct Service {
  std::string name;
  CommandTable commands;
  std::optional<PageScript> pageScript;
  NavigationHook navigationHook;
  SetupStep setup;
  RunEventHandler onRunEvent;
};

}  // namespace dovra
