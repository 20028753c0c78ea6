// A service: a named unit plugged into the application's ordered service list. It may
// bring commands, one page script, a navigation hook, a setup step and a run-event handler.
#pragma once

#include <functional>
#include <map>
#include <optional>
#include <string>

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
