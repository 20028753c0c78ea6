// Small fakes for driving services without a toolkit: a platform that records what it is
// asked, an application around it, and invocations whose answers can be awaited.
#pragma once

#include <chrono>
#include <condition_variable>
#include <filesystem>
#include <fstream>
#include <functional>
#include <memory>
#include <mutex>
#include <optional>
#include <string>
#include <vector>

#include <gtest/gtest.h>

#include "kernel/app.h"
#include "kernel/invocation.h"
#include "platform/platform.h"

namespace dovra::testing {

// Posted tasks run at once on the calling thread, although isMainThread() answers false.
// Notifications and reveal requests are recorded for the test to inspect; the window, menu and
// about calls do nothing or fail.
class FakePlatform final : public platform::Platform {
 public:
  // How deliverNotification answers: confirm at once, or never (as a silent system would).
  bool confirmDeliveries = true;

  // Guards both lists below. It is public so that a test can hold it while reading them, but it is
  // not recursive: calling deliveredCount() while holding it would deadlock.
  std::mutex mutex;
  std::vector<platform::Notification> delivered;
  std::vector<std::vector<std::string>> revealed;

  // The task has finished when this returns, so a caller must not hold a lock that the task needs.
  void post(std::function<void()> task) override { task(); }
  bool isMainThread() const override { return false; }
  void run(platform::ApplicationDelegate&) override {}
  void quit() override {}
  Result<platform::Window*> createWindow(const WindowSettings&, const std::string&,
                                         std::vector<platform::UserScript>,
                                         platform::WindowCallbacks) override {
    return fail("no windows in unit tests");
  }
  void destroyWindows() override {}
  Status installMenu(const MenuModel&) override { return {}; }
  void showAbout(const std::string&, const std::string&) override {}
  void setDefaultWindowIcon(const std::vector<uint8_t>&, int, int) override {}
  void deliverNotification(const platform::Notification& notification,
                           std::function<void(bool)> confirm) override {
    {
      // The inner block releases the lock before `confirm` runs, so the callback may call
      // deliveredCount() or deliver again without deadlocking.
      std::lock_guard lock(mutex);
      delivered.push_back(notification);
    }
    // Confirmation happens before this function returns, on the same thread. When it is switched
    // off, the callback is dropped without being called, and the service has to end its own wait.
    if (confirmDeliveries) confirm(true);
  }
  Status revealInFileManager(const std::vector<std::string>& paths) override {
    std::lock_guard lock(mutex);
    // One element per request, so a test can tell one request for two paths from two requests for
    // one path each.
    revealed.push_back(paths);
    return {};
  }

  std::size_t deliveredCount() {
    std::lock_guard lock(mutex);
    return delivered.size();
  }
};

// A window that does nothing; records attention requests and can be focused.
class FakeWindow final : public platform::Window {
 public:
  // Set by the test; focus() does not change it.
  bool focused = false;
  // In the order of the requests. No lock protects it, so read it only when no other thread can be
  // asking for attention.
  std::vector<platform::AttentionKind> attention;

  const std::string& label() const override { return label_; }
  void evaluateScript(std::string) override {}
  void deliverToBridge(platform::BridgeDelivery, const std::string&, std::string) override {}
  void loadUrl(const std::string&) override {}
  void reload() override {}
  std::string currentUrl() const override { return {}; }
  void focus() override {}
  void requestUserAttention(platform::AttentionKind kind) override { attention.push_back(kind); }
  void close() override {}
  void minimize() override {}
  void toggleMaximize() override {}
  void setFullscreen(bool) override {}
  std::string title() const override { return {}; }
  bool isFocused() const override { return focused; }
  bool isVisible() const override { return true; }
  bool isMinimized() const override { return false; }
  bool isMaximized() const override { return false; }
  bool isFullscreen() const override { return false; }
  double scaleFactor() const override { return 1; }
  platform::Point innerPosition() const override { return {}; }
  platform::Point outerPosition() const override { return {}; }
  platform::Size innerSize() const override { return {}; }
  platform::Size outerSize() const override { return {}; }
  std::string theme() const override { return "light"; }
  std::optional<platform::Monitor> currentMonitor() const override { return std::nullopt; }
  std::vector<platform::Monitor> availableMonitors() const override { return {}; }
  std::optional<platform::Monitor> primaryMonitor() const override { return std::nullopt; }
  std::optional<platform::Point> cursorPosition() const override { return std::nullopt; }

 private:
  // A member rather than a literal in label(), because label() returns a reference that must stay
  // valid as long as the window.
  std::string label_ = "main";
};

// Fills in only the product name and the identifier; the other settings keep their defaults.
inline std::shared_ptr<CompiledContext> testContext() {
  auto context = std::make_shared<CompiledContext>();
  context->settings.product.name = "dovra";
  context->settings.identifier = "io.dovraapp.desktop";
  return context;
}

// `platform` is a plain pointer to the object handed to `app`. It owns nothing and must not be
// used once the application is gone.
struct TestApp {
  FakePlatform* platform;
  std::unique_ptr<App> app;
};

inline TestApp makeTestApp() {
  auto platform = std::make_unique<FakePlatform>();
  // Taken before the move, which leaves the unique_ptr empty.
  auto* raw = platform.get();
  return {raw, std::make_unique<App>(std::move(platform), testContext())};
}

// Keeps the outcome of one call; waitable from the test thread.
class RecordingResponder final : public Responder {
 public:
  // Runs on the answering thread, just before the outcome is stored.
  std::function<void()> onRespond;

  void respond(CommandOutcome outcome) override {
    // Called without the lock. The waiter cannot see the outcome until this returns, so whatever
    // the hook records is in place before wait() gives an answer.
    if (onRespond) onRespond();
    // Notified under the lock: once the waiter sees the outcome it may destroy this.
    std::lock_guard lock(mutex_);
    // A second answer replaces the first.
    outcome_ = std::move(outcome);
    settled_.notify_all();
  }

  // The outcome, waiting for it up to `limit` (a safety net against a hang, not a timing check).
  std::optional<CommandOutcome> wait(std::chrono::milliseconds limit = std::chrono::seconds(30)) {
    std::unique_lock lock(mutex_);
    // The predicate is checked before sleeping, so an answer that came before the wait is not
    // missed.
    settled_.wait_for(lock, limit, [this] { return outcome_.has_value(); });
    // Returns a copy, so waiting again gives the same outcome. After a timeout it is empty, which
    // is why callers check it before use.
    return outcome_;
  }

 private:
  std::mutex mutex_;
  std::condition_variable settled_;
  std::optional<CommandOutcome> outcome_;
};

// The responder is shared with the invocation, so a test can still read the outcome after the
// invocation is gone.
struct Call {
  std::shared_ptr<RecordingResponder> responder = std::make_shared<RecordingResponder>();
  std::unique_ptr<Invocation> invocation;
};

// Fills in the names and arguments that a handler reads, without going through a bridge.
inline Call makeCall(App& app, std::string service, std::string command, nlohmann::json args) {
  Call call;
  call.invocation = std::make_unique<Invocation>(app, call.responder);
  call.invocation->service = service;
  call.invocation->command = command;
  // For service "notification" and command "notify" this gives "plugin:notification|notify".
  call.invocation->fullName = "plugin:" + service + "|" + command;
  call.invocation->args = std::move(args);
  return call;
}

// A fresh directory under the system's temporary directory, removed at the end.
class TempDir {
 public:
  TempDir() {
    std::string pattern = (std::filesystem::temp_directory_path() / "dovra-test-XXXXXX").string();
    // mkdtemp replaces the X characters in place, so it needs a writable string and not a literal.
    path_ = ::mkdtemp(pattern.data());
  }
  ~TempDir() {
    std::error_code ignored;
    // The overload taking an error code does not report a failed removal by throwing, which in a
    // destructor would end the program.
    std::filesystem::remove_all(path_, ignored);
  }
  const std::filesystem::path& path() const { return path_; }

  std::filesystem::path write(const std::string& name, const std::string& text,
                              bool executable = false) {
    auto file = path_ / name;
    // Lets `name` contain directories: "a/file" creates "a" first.
    std::filesystem::create_directories(file.parent_path());
    // The stream is a temporary, closed at the end of this statement. The text is therefore on
    // file before the path is returned, and a script is no longer open for writing when it is run.
    std::ofstream(file) << text;
    // Adds the owner's permissions to those the file already has instead of replacing them.
    if (executable)
      std::filesystem::permissions(file, std::filesystem::perms::owner_all,
                                   std::filesystem::perm_options::add);
    return file;
  }

 private:
  std::filesystem::path path_;
};

// A file that cannot be opened reads as an empty text, so check for existence first where the
// difference matters.
inline std::string readFile(const std::filesystem::path& path) {
  std::ifstream in(path);
  return std::string(std::istreambuf_iterator<char>(in), {});
}

// Waits for `condition`, polling; false if it never held within `limit`.
inline bool eventually(const std::function<bool()>& condition,
                       std::chrono::milliseconds limit = std::chrono::seconds(30)) {
  // A steady clock keeps the limit correct when the system time is changed during the wait.
  auto deadline = std::chrono::steady_clock::now() + limit;
  // The condition is tried before the deadline is looked at, so one that already holds succeeds
  // even with a limit of zero.
  while (!condition()) {
    if (std::chrono::steady_clock::now() > deadline) return false;
    std::this_thread::sleep_for(std::chrono::milliseconds(5));
  }
  return true;
}

}  // namespace dovra::testing
