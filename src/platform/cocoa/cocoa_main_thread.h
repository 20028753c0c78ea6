// Getting work and object lifetimes onto the main thread, where AppKit and WebKit want
// them. Objective-C++ only.
#pragma once

#import <Foundation/Foundation.h>

#include <concepts>
#include <functional>
#include <memory>
#include <type_traits>
#include <utility>

namespace dovra::platform::cocoa {

namespace detail {

struct MainThreadTaskBody {
  virtual ~MainThreadTaskBody() = default;
  virtual void run() = 0;
};

template <typename Callable>
struct MainThreadTaskBodyOf final : MainThreadTaskBody {
  explicit MainThreadTaskBodyOf(Callable&& from) : callable(std::move(from)) {}
  void run() override { callable(); }
  Callable callable;
};

// A std::function is swapped in, not moved: moving one may copy a small callable and leave
// the copy behind in the moved-from function, on the thread that asked.
template <>
struct MainThreadTaskBodyOf<std::function<void()>> final : MainThreadTaskBody {
  explicit MainThreadTaskBodyOf(std::function<void()>&& from) { callable.swap(from); }
  void run() override {
    if (callable) callable();
  }
  std::function<void()> callable;
};

}  // namespace detail

// Work for the main thread that is moved, never copied, from the moment it is handed over:
// the callable lives in one box on the heap and moving the task moves the box. Whatever it
// captured (a WebKit reply block, a scheme task, a window's objects) thus has one owner,
// and that owner is destroyed on the main thread: after the task has run there, or, should
// the task be dropped on another thread unrun, by a turn of the main queue. Objective-C
// objects a task needs go in its captures directly or in a MainThreadObject, never inside a
// std::function of the capture, which could be copied again.
class MainThreadTask {
 public:
  template <typename Callable>
  requires(!std::is_lvalue_reference_v<Callable> &&
           !std::same_as<std::remove_cvref_t<Callable>, MainThreadTask> &&
           std::invocable<std::remove_cvref_t<Callable>&>)
      MainThreadTask(Callable&& callable)  // implicit: a lambda is handed over as it is
      : body_(std::make_unique<detail::MainThreadTaskBodyOf<std::remove_cvref_t<Callable>>>(
            std::move(callable))) {}
  ~MainThreadTask();
  MainThreadTask(MainThreadTask&& other) noexcept = default;
  MainThreadTask& operator=(MainThreadTask&& other) noexcept;
  MainThreadTask(const MainThreadTask&) = delete;
  MainThreadTask& operator=(const MainThreadTask&) = delete;

 private:
  friend void postToMainQueue(MainThreadTask task);
  friend void runOnMainQueue(MainThreadTask task);

  std::unique_ptr<detail::MainThreadTaskBody> body_;
};

// Queues `task` on the main dispatch queue; callable from any thread. Once the application's
// loop has ended the main queue is not drained again, and a task queued then never runs.
void postToMainQueue(MainThreadTask task);

// Runs `task` at once on the main thread, otherwise queues it there.
void runOnMainQueue(MainThreadTask task);

// Keeps an Objective-C object (a WebKit reply block, a scheme task) alive and lets go of it
// on the main thread, whichever thread drops the holder: WebKit's objects must not be
// finalized on a worker thread.
class MainThreadObject {
 public:
  explicit MainThreadObject(id object) : object_(object) {}
  ~MainThreadObject();
  MainThreadObject(const MainThreadObject&) = delete;
  MainThreadObject& operator=(const MainThreadObject&) = delete;

  id get() const { return object_; }

 private:
  id object_;
};

}  // namespace dovra::platform::cocoa
