/*
 * Carries the application from start-up to exit. run() stores the hooks and enters the platform's
 * loop, which calls back through the Delegate and through the callbacks given to each window; much
 * of what arrives becomes a RunEvent that dispatch() hands to the services and then to the run
 * callback. exit() asks the loop to end, and endRun() closes the run once, whichever way it ended.
 * The flags quitting_, runEnded_ and exiting_ keep these steps from repeating and silence windows
 * that are going away. The window map has its own mutex because labels are read from other
 * threads.
 */
#include "kernel/app.h"

#include <cstdio>
#include <cstdlib>
#include <utility>

namespace dovra {

using platform::NavigationDecision;

// Passes the platform's loop events on to private members of App, which a nested class may reach.
// It lives on the stack of run(), so it must not be used after the loop has returned.
class App::Delegate final : public platform::ApplicationDelegate {
 public:
  explicit Delegate(App& app) : app_(app) {}

  void onReady() override { app_.onReady(); }

  void onOpenedUrls(const std::vector<std::string>& urls) override {
    auto event = RunEvent::of(RunEvent::Kind::Opened);
    for (const auto& text : urls) {
      // A text that does not parse as a URL is dropped; the event goes out even if none is left.
      if (auto parsed = url::Url::parse(text)) event.urls.push_back(std::move(parsed).value());
    }
    app_.dispatch(event);
  }

  void onMenuAction(int actionId) override {
    auto event = RunEvent::of(RunEvent::Kind::MenuAction);
    event.menuAction = actionId;
    app_.dispatch(event);
  }

  void onTerminate() override {
    app_.quitting_ = true;  // the platform is not asked to end a loop that will not return
    app_.endRun();
    // The App is not destroyed on this way out: its workers stop here, as its destructor
    // would stop them, before the process's exit tears down what they may be using.
    app_.workers_.shutdown();
  }

 private:
  App& app_;
};

App::App(std::unique_ptr<platform::Platform> platform,
         std::shared_ptr<const CompiledContext> context)
    : platform_(std::move(platform)), context_(std::move(context)) {}

App::~App() {
  // Stop the workers before the state and services they may be using go away.
  workers_.shutdown();
}

void App::runOnMain(std::function<void()> task) {
  if (platform_->isMainThread()) {
    task();
  } else {
    // The task may run after this call has returned, so it must not refer to the caller's locals.
    platform_->post(std::move(task));
  }
}

platform::Window* App::window(std::string_view label) {
  std::lock_guard lock(windowsMutex_);
  auto it = windows_.find(label);
  // The lock covers the lookup only. The map does not own the window, so the pointer is good only
  // until the window is destroyed.
  return it == windows_.end() ? nullptr : it->second;
}

std::vector<std::string> App::windowLabels() const {
  std::lock_guard lock(windowsMutex_);
  std::vector<std::string> labels;
  for (const auto& [label, window] : windows_) labels.push_back(label);
  return labels;
}

void App::setBridge(std::unique_ptr<BridgeHost> bridge) { bridge_ = std::move(bridge); }

const nlohmann::json* App::settingsSection(std::string_view serviceName) const {
  const auto& sections = settings().serviceSections;
  if (!sections.is_object()) return nullptr;
  auto it = sections.find(serviceName);
  // Points into the settings held by context_, so it stays valid as long as the App keeps that
  // context.
  return it == sections.end() ? nullptr : &*it;
}

Status App::registerAndSetUp(Service service) {
  // Copied first, because the service is moved into the list before its name is needed again.
  std::string name = service.name;
  std::lock_guard lock(services_.mutex());
  services_.add(std::move(service));
  return setUp(name);
}

Status App::setUpServices() {
  std::lock_guard lock(services_.mutex());
  for (const auto& name : services_.names()) {
    if (auto status = setUp(name); !status) return status;
  }
  return {};
}

// Runs the setup step of `name` unless it already ran. The caller holds the list lock.
Status App::setUp(const std::string& name) {
  // The mark comes before the step runs, so a step that failed is not tried again by a later call.
  if (!services_.markSetUp(name)) return {};
  SetupStep step;
  // The step is copied out and called after with() has returned, so it may itself work on the
  // service list without doing so from inside this visit.
  services_.with(name, [&](const Service& service) { step = service.setup; });
  if (!step) return {};
  if (auto status = step(*this, settingsSection(name)); !status)
    return fail("setting up \"" + name + "\" failed: " + status.error());
  return {};
}

std::vector<platform::UserScript> App::pageScriptsFor(const std::string& windowLabel) {
  std::vector<platform::UserScript> scripts;
  if (bridge_) scripts = bridge_->initScripts(windowLabel);
  services_.forEach([&](const Service& service) {
    if (!service.pageScript) return;
    platform::UserScript script;
    // The wrapper function keeps the script's own top-level variables from becoming globals of the
    // page.
    script.source = "(function () { " + service.pageScript->source + " })();";
    script.mainFrameOnly = service.pageScript->mainFrameOnly;
    scripts.push_back(std::move(script));
  });
  return scripts;
}

int App::run(SetupHook setupHook, RunCallback runCallback) {
  setupHook_ = std::move(setupHook);
  runCallback_ = std::move(runCallback);
  Delegate delegate(*this);
  platform_->run(delegate);
  endRun();
  return exitStatus_;
}

void App::endRun() {
  if (runEnded_) return;  // the system ended the run already, from inside the loop
  // Set before the dispatch, so that a handler of the exit event that leads back here does not end
  // the run twice.
  runEnded_ = true;
  dispatch(RunEvent::of(RunEvent::Kind::Exit));
  // Set only after the exit event, whose handlers still find the windows in place. From here on
  // the window callbacks raise no events, so destroying the last window does not ask for another
  // exit.
  exiting_ = true;
  platform_->destroyWindows();
  {
    // Taken only after destroyWindows(): onWindowDestroyed() locks the same non-recursive mutex
    // and would deadlock if called while it was held.
    std::lock_guard lock(windowsMutex_);
    windows_.clear();
  }
}

void App::exit(int status) {
  runOnMain([this, status] {
    // The first request wins: after exit(3), the exit(0) that follows the last window's end
    // changes nothing and run() returns 3. The flag is tested on the main thread, so calls from
    // several threads are put in order.
    if (quitting_) return;
    quitting_ = true;
    exitStatus_ = status;
    platform_->quit();
  });
}

void App::dispatch(const RunEvent& event) {
  if (event.kind == RunEvent::Kind::Opened && !readyDelivered_) {
    heldOpened_.push_back(event);
    return;
  }
  // The handlers run without the list lock: a handler may look services up from the
  // bridge or post work that does.
  std::vector<RunEventHandler> handlers;
  services_.forEach([&](const Service& service) {
    if (service.onRunEvent) handlers.push_back(service.onRunEvent);
  });
  // These are copies taken before the first call, so a service that a handler adds is not offered
  // this event, only later ones.
  for (const auto& handler : handlers) handler(*this, event);
  if (runCallback_) runCallback_(*this, event);
}

void App::onReady() {
  auto status = createWindows();
  // The table of embedded files is empty: there is nothing to prepare for serving.
  if (status && setupHook_) status = setupHook_(*this);
  if (!status) {
    std::fprintf(stderr, "Failed to setup app: %s\n", status.error().c_str());
    // _Exit runs no destructors or exit handlers and need not flush streams, so the message is
    // flushed by hand.
    std::fflush(stderr);
    std::_Exit(1);
  }
  dispatch(RunEvent::of(RunEvent::Kind::Ready));
  // Set only after the ready event has gone round, so links that arrive while its handlers run are
  // held too. It must be set before the loop below, or dispatch() would put each link back on
  // hold.
  readyDelivered_ = true;
  for (const auto& opened : std::exchange(heldOpened_, {})) dispatch(opened);
}

Status App::createWindows() {
  for (const auto& windowSettings : settings().windows) {
    if (!windowSettings.create) continue;
    auto url = resolveWindowUrl(windowSettings.url, settings().frontEndUrl);
    if (!url) return fail(url.error());
    auto created =
        platform_->createWindow(windowSettings, url->href(), pageScriptsFor(windowSettings.label),
                                callbacksFor(windowSettings.label));
    if (!created) return fail(created.error());
    // Locked only after the window is made, because callbacks during its creation may take this
    // mutex. Until the entry is stored, window() returns null for this label.
    std::lock_guard lock(windowsMutex_);
    windows_[windowSettings.label] = *created;
  }
  return {};
}

platform::WindowCallbacks App::callbacksFor(const std::string& label) {
  // The label is captured by value, since the callbacks outlive the reference passed in. The drag
  // data is copied into the event for the same reason: the pointer is good only during the call.
  auto windowEvent = [this, label](WindowEventKind kind,
                                   const platform::DragEvent* drag = nullptr) {
    if (exiting_) return;
    auto event = RunEvent::ofWindow(label, kind);
    if (drag) event.drag = *drag;
    dispatch(event);
  };
  platform::WindowCallbacks callbacks;
  callbacks.decideNavigation = [this, label](const platform::NavigationRequest& request) {
    return decideNavigation(label, request);
  };
  callbacks.onScriptMessage = [this, label](platform::ScriptMessage message) {
    if (bridge_) bridge_->onScriptMessage(label, std::move(message));
  };
  callbacks.judgeCallHead = [this, label](std::string_view head) -> std::optional<std::string> {
    // An empty text is not the same as nullopt: writing `return {}` here would give the platform a
    // different verdict.
    if (!bridge_) return std::string();
    return bridge_->judgeCallHead(label, head);
  };
  callbacks.onSchemeRequest = [this, label](platform::SchemeRequest request) {
    if (bridge_) {
      bridge_->onSchemeRequest(label, std::move(request));
    } else if (request.respond) {
      // The request is answered even without a bridge, so the page's load fails instead of
      // waiting.
      request.respond({404, "text/plain", {}, "no bridge"});
    }
  };
  callbacks.onDrag = [windowEvent](const platform::DragEvent& drag) {
    windowEvent(WindowEventKind::Drag, &drag);
  };
  callbacks.onFocusChanged = [windowEvent](bool focused) {
    windowEvent(focused ? WindowEventKind::Focused : WindowEventKind::Blurred);
  };
  callbacks.onCloseRequested = [windowEvent] { windowEvent(WindowEventKind::CloseRequested); };
  callbacks.onDestroyed = [this, label] { onWindowDestroyed(label); };
  callbacks.onWebContentTerminated = [windowEvent] {
    windowEvent(WindowEventKind::WebContentTerminated);
  };
  callbacks.onResponsivenessChanged = [windowEvent](bool responsive) {
    windowEvent(responsive ? WindowEventKind::BecameResponsive
                           : WindowEventKind::BecameUnresponsive);
  };
  callbacks.onMainFrameLoadFailed = [this, label](const platform::LoadFailure& failure) {
    if (exiting_) return false;
    auto event = RunEvent::ofWindow(label, WindowEventKind::LoadFailed);
    event.loadFailure = failure;
    dispatch(event);
    // Asked only after the dispatch, because a handler of the LoadFailed event may be the one that
    // puts up the page and sets the mark.
    return showsLoadFailurePage(label);
  };
  callbacks.onPageCommitted = [this, label](const std::string& url) {
    // Whatever the window shows now is a page of its own, with its own grants.
    setShowsLoadFailurePage(label, false);
    // Recorded before the event goes out, so that handlers calling committedUrl() already get the
    // new document. This happens during exit too.
    committedUrls_.insert_or_assign(label, url);
    if (exiting_) return;
    auto event = RunEvent::ofWindow(label, WindowEventKind::PageCommitted);
    // For a commit this field carries the URL of the committed page; there is no failure.
    event.loadFailure.url = url;
    dispatch(event);
  };
  return callbacks;
}

void App::setShowsLoadFailurePage(std::string_view label, bool shows) {
  if (shows) {
    showingLoadFailure_.emplace(label);
  } else if (auto it = showingLoadFailure_.find(label); it != showingLoadFailure_.end()) {
    // Erased through the iterator because find() accepts a string_view here, while erasing by key
    // would need a std::string before C++23.
    showingLoadFailure_.erase(it);
  }
}

bool App::showsLoadFailurePage(std::string_view label) const {
  return showingLoadFailure_.contains(label);
}

std::string App::committedUrl(std::string_view label) const {
  auto it = committedUrls_.find(label);
  return it == committedUrls_.end() ? std::string() : it->second;
}

void App::onWindowDestroyed(const std::string& label) {
  // What is remembered under the label goes even during exit, so a later window of the same name
  // does not inherit it.
  setShowsLoadFailurePage(label, false);
  if (auto it = committedUrls_.find(label); it != committedUrls_.end()) committedUrls_.erase(it);
  bool lastWindow;
  {
    std::lock_guard lock(windowsMutex_);
    windows_.erase(label);
    // Read under the same lock as the erase, and before any handler runs. The lock is released
    // before the dispatch, since handlers may call window(), which takes it again.
    lastWindow = windows_.empty();
  }
  if (exiting_) return;
  dispatch(RunEvent::ofWindow(label, WindowEventKind::Destroyed));
  if (lastWindow) {
    // Nothing in this program prevents the exit request, so the loop ends.
    dispatch(RunEvent::of(RunEvent::Kind::ExitRequested));
    exit(0);
  }
}

NavigationDecision App::decideNavigation(const std::string& label,
                                         const platform::NavigationRequest& request) {
  auto target = url::Url::parse(request.url);
  // A URL that does not parse is let through without asking any service.
  if (!target) return NavigationDecision::Allow;
  // A window's own navigation handler would be asked here; the windows of this program have none.
  auto* webview = window(label);
  // This is also the case for navigations that start while createWindow() is still running, before
  // the window is in the map.
  if (!webview) return NavigationDecision::Allow;
  auto decision = NavigationDecision::Allow;
  services_.forEach([&](const Service& service) {
    // Cancel is final: later hooks are not asked and cannot overturn it. Otherwise each answer
    // replaces the one before, so the last hook asked decides.
    if (decision == NavigationDecision::Cancel || !service.navigationHook) return;
    decision = service.navigationHook(*this, *webview,
                                      Navigation{*target, request.kind, request.userGesture});
  });
  return decision;
}

}  // namespace dovra
