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
  AnswerOnce(Object* object, std::shared_ptr<MainThreadQueue> mainThread)
      : object_(static_cast<Object*>(g_object_ref(object))), mainThread_(std::move(mainThread)) {}
  ~AnswerOnce() {
    mainThread_->runOnMain([object = object_, answered = answered_.load()] {
      if (!answered) unanswered(object);
      g_object_unref(object);
    });
  }
  AnswerOnce(const AnswerOnce&) = delete;
  AnswerOnce& operator=(const AnswerOnce&) = delete;

  void answer(Answer value) {
    if (answered_.exchange(true)) return;
    g_object_ref(object_);
    mainThread_->runOnMain([object = object_, value = std::move(value)] {
      finish(object, value);
      g_object_unref(object);
    });
  }

 private:
  Object* object_;
  std::shared_ptr<MainThreadQueue> mainThread_;
  std::atomic<bool> answered_ = false;
};

}  // namespace dovra::gtk
