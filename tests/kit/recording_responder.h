// One command call made by a test: the invocation and a responder that keeps its outcome.
#pragma once

#include <chrono>
#include <condition_variable>
#include <functional>
#include <memory>
#include <mutex>
#include <optional>
#include <string>
#include <utility>

#include "kernel/app.h"
#include "kernel/invocation.h"

namespace dovra::test {

// Keeps the outcome of one call; waitable from the test thread.
class RecordingResponder final : public Responder {
 public:
  // Runs on the answering thread, just before the outcome is stored.
  std::function<void()> onRespond;

  void respond(CommandOutcome outcome) override {
    if (onRespond) onRespond();
    // Notified under the lock: once the waiter sees the outcome it may destroy this.
    std::lock_guard lock(mutex_);
    outcome_ = std::move(outcome);
    settled_.notify_all();
  }

  // The outcome so far (none if the call has not answered yet).
  std::optional<CommandOutcome> outcome() {
    std::lock_guard lock(mutex_);
    return outcome_;
  }

  // The outcome, waiting for it up to `limit` (a safety net against a hang, not a timing check).
  std::optional<CommandOutcome> wait(std::chrono::milliseconds limit = std::chrono::seconds(30)) {
    std::unique_lock lock(mutex_);
    settled_.wait_for(lock, limit, [this] { return outcome_.has_value(); });
    return outcome_;
  }

 private:
  std::mutex mutex_;
  std::condition_variable settled_;
  std::optional<CommandOutcome> outcome_;
};

struct Call {
  std::shared_ptr<RecordingResponder> responder = std::make_shared<RecordingResponder>();
  std::unique_ptr<Invocation> invocation;
};

// A call of `service`'s `command` with `args`, as the bridge would make it (not run yet).
inline Call makeCall(App& app, std::string service, std::string command, nlohmann::json args) {
  Call call;
  call.invocation = std::make_unique<Invocation>(app, call.responder);
  call.invocation->service = service;
  call.invocation->command = command;
  call.invocation->fullName = "plugin:" + service + "|" + command;
  call.invocation->args = std::move(args);
  return call;
}

}  // namespace dovra::test
