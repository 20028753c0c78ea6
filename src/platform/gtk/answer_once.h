// Something of WebKit's (a scheme request, a message with a reply) waiting for the answer
// the core gives it, which may come from any thread. It is answered exactly once, and only
// on the main thread: by `finish` with the answer, or by `unanswered` when the last handle
// goes without one.
#pragma once

#include <glib-object.h>

#include <atomic>
#include <memory>
#include <utility>

#include "platform/gtk/main_thread_queue.h"

namespace dovra::gtk {

template <typename Object, typename Answer, auto finish, auto unanswered>
class AnswerOnce {
 public:
  // A GObject of WebKit's, referenced for as long as the answer waits.
  AnswerOnce(Object* object, std::shared_ptr<MainThreadQueue> mainThread)
      : object_(static_cast<Object*>(g_object_ref(object)), g_object_unref),
        mainThread_(std::move(mainThread)) {}
  // Anything else, shared.
  AnswerOnce(std::shared_ptr<Object> object, std::shared_ptr<MainThreadQueue> mainThread)
      : object_(std::move(object)), mainThread_(std::move(mainThread)) {}
  // The reference goes with the task to the main thread, which lets go of it there, whether
  // the task runs or is dropped (MainThreadQueue::close): never on the thread that asked.
  ~AnswerOnce() {
    mainThread_->runOnMain([object = std::move(object_), answered = answered_.load()] {
      if (!answered) unanswered(object.get());
    });
  }
  AnswerOnce(const AnswerOnce&) = delete;
  AnswerOnce& operator=(const AnswerOnce&) = delete;

  void answer(Answer value) {
    if (answered_.exchange(true)) return;
    mainThread_->runOnMain(
        [object = object_, value = std::move(value)] { finish(object.get(), value); });
  }

 private:
  // Shared so that a task can carry a reference of its own (a task must be copyable).
  std::shared_ptr<Object> object_;
  std::shared_ptr<MainThreadQueue> mainThread_;
  std::atomic<bool> answered_ = false;
};

}  // namespace dovra::gtk
