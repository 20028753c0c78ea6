// The one fake of the platform seam for unit tests (and the fuzzers and benchmarks): no
// display, no toolkit. It records what the core asks of it (windows with their URL and page
// scripts, deliveries to a document's bridge half, loads, focus and attention requests, menus,
// notifications, revealed
// paths) and lets a test play the backend's part (ready, navigations, page messages, close,
// drags) through the callbacks the core handed over.
//
// Link the CMake target `dovra_test_kit` and include "kit/fake_platform.h".
#pragma once

#include <deque>
#include <functional>
#include <memory>
#include <mutex>
#include <optional>
#include <string>
#include <thread>
#include <utility>
#include <vector>

#include "kernel/settings.h"
#include "platform/bridge_world_script.h"
#include "platform/menu_model.h"
#include "platform/platform.h"

namespace dovra::test {

class FakeWindow final : public platform::Window {
 public:
  // A window on its own, labelled "main", for code that takes a window without an App.
  FakeWindow() { settings.label = "main"; }
  FakeWindow(WindowSettings windowSettings, std::string windowUrl,
             std::vector<platform::UserScript> userScripts,
             platform::WindowCallbacks windowCallbacks)
      : settings(std::move(windowSettings)),
        url(std::move(windowUrl)),
        scripts(std::move(userScripts)),
        callbacks(std::move(windowCallbacks)) {}

  // What the core created the window with.
  WindowSettings settings;
  std::string url;
  std::vector<platform::UserScript> scripts;
  platform::WindowCallbacks callbacks;

  // What the core asked of it since.
  std::vector<std::string> bridgeEvaluated;  // deliveries to the bridge's private half
  std::vector<std::string> loaded;
  // Location replacements asked of the shown document's bridge half, with their answer,
  // which a test gives (or never gives, like a page that hangs).
  struct LocationReplacement {
    std::string origin;
    std::string target;
    std::function<void(bool replaced)> done;
  };
  std::vector<LocationReplacement> locationReplacements;
  std::vector<platform::AttentionKind> attentionRequests;
  int focusRequests = 0;
  int reloads = 0;
  bool closed = false;

  // State a test may set.
  bool focused = false, visible = true, minimized = false, maximized = false, fullscreen = false;
  std::string theme_ = "light";

  // Plays the user closing the window: close requested, then destroyed.
  void simulateClose() {
    if (closed) return;
    closed = true;
    if (callbacks.onCloseRequested) callbacks.onCloseRequested();
    if (callbacks.onDestroyed) callbacks.onDestroyed();
  }
  platform::NavigationDecision navigate(
      const std::string& target, platform::NavigationKind kind = platform::NavigationKind::TopLevel,
      bool userGesture = false) {
    return callbacks.decideNavigation
               ? callbacks.decideNavigation(platform::NavigationRequest{target, kind, userGesture})
               : platform::NavigationDecision::Allow;
  }

  const std::string& label() const override { return settings.label; }
  // Recorded as the script a script-world backend would run.
  void deliverToBridge(platform::BridgeDelivery kind, const std::string& documentToken,
                       std::string text) override {
    bridgeEvaluated.push_back(platform::bridgeWorldScript(kind, documentToken, text));
  }
  void replaceShownLocation(const std::string& origin, const std::string& target,
                            std::function<void(bool replaced)> done) override {
    locationReplacements.push_back({origin, target, std::move(done)});
  }
  void loadUrl(const std::string& target) override { loaded.push_back(target); }
  void reload() override { ++reloads; }
  std::string currentUrl() const override { return loaded.empty() ? url : loaded.back(); }
  void focus() override {
    ++focusRequests;
    if (!minimized && visible) focused = true;
  }
  void requestUserAttention(platform::AttentionKind kind) override {
    attentionRequests.push_back(kind);
  }
  void close() override { simulateClose(); }
  void minimize() override { minimized = true; }
  void toggleMaximize() override { maximized = !maximized; }
  void setFullscreen(bool on) override { fullscreen = on; }
  std::string title() const override { return settings.title; }
  bool isFocused() const override { return focused; }
  bool isVisible() const override { return visible; }
  bool isMinimized() const override { return minimized; }
  bool isMaximized() const override { return maximized; }
  bool isFullscreen() const override { return fullscreen; }
  double scaleFactor() const override { return 1; }
  platform::Point innerPosition() const override { return {}; }
  platform::Point outerPosition() const override { return {}; }
  platform::Size innerSize() const override { return {settings.width, settings.height}; }
  platform::Size outerSize() const override { return {settings.width, settings.height}; }
  std::string theme() const override { return theme_; }
  std::optional<platform::Monitor> currentMonitor() const override { return std::nullopt; }
  std::vector<platform::Monitor> availableMonitors() const override { return {}; }
  std::optional<platform::Monitor> primaryMonitor() const override { return std::nullopt; }
  std::optional<platform::Point> cursorPosition() const override { return std::nullopt; }

  // ---- Failed loads ----
  // The failed-load pages the core showed, and the failed URLs it loaded again, in order.
  struct FailurePage {
    std::string html;
    std::string failedUrl;
  };
  std::vector<FailurePage> failurePages;
  std::vector<std::string> retriedLoads;

  // Plays the backend reporting a failed main-frame load; returns whether the core showed
  // its page in its place.
  bool failLoad(const std::string& target, platform::LoadErrorKind kind) {
    return callbacks.onMainFrameLoadFailed &&
           callbacks.onMainFrameLoadFailed(platform::LoadFailure{target, kind});
  }
  // Plays the main frame committing a document of its own.
  void commit(const std::string& target) {
    if (callbacks.onPageCommitted) callbacks.onPageCommitted(target);
  }
  void showLoadFailurePage(const std::string& html, const std::string& failedUrl) override {
    failurePages.push_back({html, failedUrl});
  }
  void retryFailedLoad(const std::string& failedUrl) override { retriedLoads.push_back(failedUrl); }

  // ---- The content process ----
  std::vector<std::string> freshProcessLoads;                    // loadInFreshProcess, in order
  std::vector<platform::UnresponsivePrompt> prompts;             // every question asked
  std::function<void(platform::UnresponsiveChoice)> openPrompt;  // the one still open
  int promptsDismissed = 0;

  // Plays the backend reporting the content process: a crash, a change of responsiveness.
  void crashContent() {
    if (callbacks.onWebContentTerminated) callbacks.onWebContentTerminated();
  }
  void reportResponsive(bool responsive) {
    if (callbacks.onResponsivenessChanged) callbacks.onResponsivenessChanged(responsive);
  }
  // Plays the user answering the open question.
  void answerPrompt(platform::UnresponsiveChoice choice) {
    auto answered = std::exchange(openPrompt, nullptr);
    if (answered) answered(choice);
  }

  void loadInFreshProcess(const std::string& target) override {
    freshProcessLoads.push_back(target);
    loaded.push_back(target);
  }
  void askAboutUnresponsivePage(
      const platform::UnresponsivePrompt& prompt,
      std::function<void(platform::UnresponsiveChoice)> answered) override {
    prompts.push_back(prompt);
    openPrompt = std::move(answered);
  }
  void dismissUnresponsivePrompt() override {
    if (std::exchange(openPrompt, nullptr)) ++promptsDismissed;
  }
};

class FakePlatform final : public platform::Platform {
 public:
  using Scenario = std::function<void(FakePlatform&, platform::ApplicationDelegate&)>;

  FakePlatform() : mainThread_(std::this_thread::get_id()) {}

  // Without a loop (for driving services while no application runs): post() runs the task
  // at once on the posting thread, and no thread counts as the main thread.
  bool postRunsAtOnce = false;

  // A platform that forwards to this fake, for handing to an App (which owns what it gets)
  // while the test keeps the fake and inspects it after the App is gone.
  std::unique_ptr<platform::Platform> borrow();

  // What run() does while "the loop runs". The default delivers the ready event, then runs
  // posted tasks until quit() is called or nothing is left.
  Scenario scenario;
  // When set, createWindow fails with this text.
  std::optional<std::string> createWindowError;
  // Called when a window is created (for example to fail a test that expects none).
  std::function<void(FakeWindow&)> onWindowCreated;
  // How notifications are answered: delivered(true) at once by default; never when
  // `confirmDeliveries` is false (as a silent notification server would); else by
  // `notificationAnswer` when set.
  bool confirmDeliveries = true;
  std::function<void(const platform::Notification&, std::function<void(bool)>)> notificationAnswer;

  std::vector<std::unique_ptr<FakeWindow>> windows;
  std::vector<MenuModel> installedMenus;
  // Written from worker threads: read under `mutex` (or through deliveredCount()) while
  // workers may still run.
  std::mutex mutex;
  std::vector<platform::Notification> notifications;
  std::vector<std::vector<std::string>> revealedPaths;
  std::vector<uint8_t> defaultIcon;
  int iconWidth = 0, iconHeight = 0;
  std::optional<std::string> systemAppName = "dovra";
  bool quitRequested = false;
  bool running = false;
  int windowsDestroyed = 0;

  FakeWindow* window(std::string_view label) const {
    for (const auto& w : windows)
      if (w->label() == label) return w.get();
    return nullptr;
  }

  // Runs posted tasks on the calling thread until none is left (or quit() was called,
  // when `untilQuit`). Returns how many ran.
  int runPending(bool untilQuit = true) {
    int ran = 0;
    for (;;) {
      std::function<void()> task;
      {
        std::lock_guard lock(mutex);
        if (tasks_.empty() || (untilQuit && quitRequested)) return ran;
        task = std::move(tasks_.front());
        tasks_.pop_front();
      }
      task();
      ++ran;
    }
  }
  size_t pendingTasks() {
    std::lock_guard lock(mutex);
    return tasks_.size();
  }
  size_t deliveredCount() {
    std::lock_guard lock(mutex);
    return notifications.size();
  }

  // platform::Platform
  void post(std::function<void()> task) override {
    if (postRunsAtOnce) return task();
    std::lock_guard lock(mutex);
    tasks_.push_back(std::move(task));
  }
  bool isMainThread() const override {
    return !postRunsAtOnce && std::this_thread::get_id() == mainThread_;
  }
  void run(platform::ApplicationDelegate& delegate) override {
    if (quitRequested) return;
    running = true;
    if (scenario) {
      scenario(*this, delegate);
    } else {
      delegate.onReady();
      runPending();
    }
    running = false;
  }
  void quit() override { quitRequested = true; }

  Result<platform::Window*> createWindow(const WindowSettings& settings, const std::string& url,
                                         std::vector<platform::UserScript> scripts,
                                         platform::WindowCallbacks callbacks) override {
    if (createWindowError) return fail(*createWindowError);
    windows.push_back(
        std::make_unique<FakeWindow>(settings, url, std::move(scripts), std::move(callbacks)));
    if (onWindowCreated) onWindowCreated(*windows.back());
    return static_cast<platform::Window*>(windows.back().get());
  }
  void destroyWindows() override {
    for (auto& w : windows) {
      if (w->closed) continue;
      w->closed = true;
      ++windowsDestroyed;
      if (w->callbacks.onDestroyed) w->callbacks.onDestroyed();
    }
  }

  Status installMenu(const MenuModel& menu) override {
    installedMenus.push_back(menu);
    return {};
  }
  void showAbout(const std::string&, const std::string&) override {}
  void setDefaultWindowIcon(const std::vector<uint8_t>& rgba, int width, int height) override {
    defaultIcon = rgba;
    iconWidth = width;
    iconHeight = height;
  }
  std::optional<std::string> applicationName() const override { return systemAppName; }

  void deliverNotification(const platform::Notification& notification,
                           std::function<void(bool delivered)> delivered) override {
    {
      // Deliveries come from the worker pool, several at once.
      std::lock_guard lock(mutex);
      notifications.push_back(notification);
    }
    if (!confirmDeliveries) return;
    if (notificationAnswer) {
      notificationAnswer(notification, std::move(delivered));
    } else if (delivered) {
      delivered(true);
    }
  }
  Status revealInFileManager(const std::vector<std::string>& paths) override {
    std::lock_guard lock(mutex);
    revealedPaths.push_back(paths);
    return {};
  }

  // Downloads: the handler the core installed; a test plays the backend through it.
  platform::DownloadHandler downloadHandler;
  void setDownloadHandler(platform::DownloadHandler handler) override {
    downloadHandler = std::move(handler);
  }

 private:
  std::thread::id mainThread_;
  std::deque<std::function<void()>> tasks_;

  // ---- Network reachability ----
 public:
  // What the system reports; a test changes it through simulateNetworkChange().
  bool networkUp = true;
  bool networkAvailable() const override { return networkUp; }
  void watchNetwork(std::function<void(bool available)> changed) override {
    networkListener_ = std::move(changed);
  }
  void simulateNetworkChange(bool available) {
    networkUp = available;
    if (networkListener_) networkListener_(available);
  }

 private:
  std::function<void(bool)> networkListener_;
};

class BorrowedPlatform final : public platform::Platform {
 public:
  explicit BorrowedPlatform(FakePlatform& fake) : fake_(fake) {}
  void post(std::function<void()> task) override { fake_.post(std::move(task)); }
  bool isMainThread() const override { return fake_.isMainThread(); }
  void run(platform::ApplicationDelegate& delegate) override { fake_.run(delegate); }
  void quit() override { fake_.quit(); }
  Result<platform::Window*> createWindow(const WindowSettings& settings, const std::string& url,
                                         std::vector<platform::UserScript> scripts,
                                         platform::WindowCallbacks callbacks) override {
    return fake_.createWindow(settings, url, std::move(scripts), std::move(callbacks));
  }
  void destroyWindows() override { fake_.destroyWindows(); }
  Status installMenu(const MenuModel& menu) override { return fake_.installMenu(menu); }
  void showAbout(const std::string& name, const std::string& version) override {
    fake_.showAbout(name, version);
  }
  void setDefaultWindowIcon(const std::vector<uint8_t>& rgba, int width, int height) override {
    fake_.setDefaultWindowIcon(rgba, width, height);
  }
  std::optional<std::string> applicationName() const override { return fake_.applicationName(); }
  void deliverNotification(const platform::Notification& notification,
                           std::function<void(bool delivered)> delivered) override {
    fake_.deliverNotification(notification, std::move(delivered));
  }
  Status revealInFileManager(const std::vector<std::string>& paths) override {
    return fake_.revealInFileManager(paths);
  }
  bool networkAvailable() const override { return fake_.networkAvailable(); }
  void watchNetwork(std::function<void(bool available)> changed) override {
    fake_.watchNetwork(std::move(changed));
  }
  void setDownloadHandler(platform::DownloadHandler handler) override {
    fake_.setDownloadHandler(std::move(handler));
  }

 private:
  FakePlatform& fake_;
};

inline std::unique_ptr<platform::Platform> FakePlatform::borrow() {
  return std::make_unique<BorrowedPlatform>(*this);
}

}  // namespace dovra::test
