// The application: settings, the ordered service list, per-type state, the windows by
// label, the worker pool and the platform. Everything the services and hooks share
// hangs off this one object.
#pragma once

#include <functional>
#include <map>
#include <memory>
#include <mutex>
#include <optional>
#include <set>
#include <string>
#include <string_view>
#include <vector>

#include "kernel/compiled_context.h"
#include "kernel/run_event.h"
#include "kernel/service.h"
#include "kernel/service_list.h"
#include "kernel/state_registry.h"
#include "platform/platform.h"
#include "support/worker_pool.h"

namespace dovra {

// The script bridge as the shell sees it: its scripts are injected first into every
// web view, and it receives each window's command traffic. Set by the bridge's setup.
class BridgeHost {
 public:
  virtual ~BridgeHost() = default;
  virtual std::vector<platform::UserScript> initScripts(const std::string& windowLabel) = 0;
  virtual void onScriptMessage(const std::string& windowLabel, platform::ScriptMessage message) = 0;
  // Judges a large call by its head before the rest is sent (WindowCallbacks::judgeCallHead).
  virtual std::optional<std::string> judgeCallHead(const std::string& windowLabel,
                                                   std::string_view head) = 0;
  virtual void onSchemeRequest(const std::string& windowLabel, platform::SchemeRequest request) = 0;
};

// Called once at the ready event, after the windows exist.
using SetupHook = std::function<Status(App&)>;
using RunCallback = std::function<void(App&, const RunEvent&)>;

class App {
 public:
  App(std::unique_ptr<platform::Platform> platform, std::shared_ptr<const CompiledContext> context);
  ~App();
  App(const App&) = delete;
  App& operator=(const App&) = delete;

  const ShellSettings& settings() const { return context_->settings; }
  const CompiledContext& context() const { return *context_; }
  const PermissionTables& permissions() const { return context_->permissions; }

  platform::Platform& platform() { return *platform_; }
  WorkerPool& workers() { return workers_; }
  StateRegistry& state() { return state_; }
  ServiceList& services() { return services_; }

  // Runs `task` on the main thread: at once when called there, else through the loop.
  void runOnMain(std::function<void()> task);
  bool onMainThread() const { return platform_->isMainThread(); }

  // Windows by label (main thread).
  platform::Window* window(std::string_view label);
  std::vector<std::string> windowLabels() const;  // any thread

  void setBridge(std::unique_ptr<BridgeHost> bridge);
  BridgeHost* bridge() { return bridge_.get(); }

  // Registers a service now and sets it up at once (the shell's own services).
  Status registerAndSetUp(Service service);
  // Sets up, in list order and with the list locked, every service not set up yet; each
  // gets its settings section by name, or null. Stops at the first failure.
  Status setUpServices();
  // The settings section of a service, or null when it has none.
  const nlohmann::json* settingsSection(std::string_view serviceName) const;

  // Runs the event loop until the application exits; returns the exit status. At the ready
  // event the windows are created and the setup hook runs; if either fails the process
  // ends at once with "Failed to setup app: <error>" and a failure status. The exit event
  // comes once, when the loop has ended, or earlier when the system ends the process from
  // inside the loop (ApplicationDelegate::onTerminate); then run() does not return.
  int run(SetupHook setupHook, RunCallback runCallback);
  // Ends the event loop (any thread); the exit event is delivered, then run() returns `status`.
  void exit(int status = 0);

  // The page scripts a new web view of `windowLabel` gets, in injection order: the
  // bridge's own scripts, then each service's page script in service-list order, wrapped
  // as "(function () { " + source + " })();".
  std::vector<platform::UserScript> pageScriptsFor(const std::string& windowLabel);

  // Offers a run event to every service in list order, then to the run callback (main
  // thread). Links opened before the ready event (a launch by a link, a hand-over during
  // start-up) are held, and offered in order right after the ready event: before it no
  // window, listener or page exists to take them.
  void dispatch(const RunEvent& event);

  // ---- The failed-load page ----
  // Whether window `label` shows the built-in page of a failed load in place of a
  // document (main thread). While it does, the window's bridge calls are refused: the page
  // is the program's own and grants nothing. Set by whoever shows the page; cleared by
  // the program as soon as the window commits any other document.
  void setShowsLoadFailurePage(std::string_view label, bool shows);
  bool showsLoadFailurePage(std::string_view label) const;

  // The URL of the document the main frame of window `label` last committed, other than
  // the failed-load page; "" before the first (main thread). Unlike Window::currentUrl,
  // which names a load as soon as it starts, this is the document whose frames navigate.
  std::string committedUrl(std::string_view label) const;

 private:
  class Delegate;
  void onReady();
  // The end of a run, once: the exit event, then the windows go.
  void endRun();
  Status setUp(const std::string& name);
  void onWindowDestroyed(const std::string& label);
  Status createWindows();
  platform::WindowCallbacks callbacksFor(const std::string& label);
  platform::NavigationDecision decideNavigation(const std::string& label,
                                                const platform::NavigationRequest& request);

  std::unique_ptr<platform::Platform> platform_;
  std::shared_ptr<const CompiledContext> context_;
  WorkerPool workers_;
  StateRegistry state_;
  ServiceList services_;
  std::unique_ptr<BridgeHost> bridge_;
  SetupHook setupHook_;
  RunCallback runCallback_;

  mutable std::mutex windowsMutex_;
  std::map<std::string, platform::Window*, std::less<>> windows_;
  int exitStatus_ = 0;
  bool quitting_ = false;  // exit() was asked; the loop is ending
  bool exiting_ = false;   // the exit event is being delivered; windows are going away
  bool runEnded_ = false;  // endRun() has begun
  bool readyDelivered_ = false;
  std::vector<RunEvent> heldOpened_;  // "opened" events that came before the ready event
  std::set<std::string, std::less<>> showingLoadFailure_;          // window labels, main thread
  std::map<std::string, std::string, std::less<>> committedUrls_;  // by label, main thread
};

}  // namespace dovra
