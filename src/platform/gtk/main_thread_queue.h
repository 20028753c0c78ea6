// Carries tasks from any thread to the GLib main loop of the thread that created the
// queue (the main thread), in the order they were posted. The backend's one way to reach
// that loop: the platform makes one queue and hands it to every part that needs it.
#pragma once

#include <glib.h>

#include <deque>
#include <functional>
#include <mutex>
#include <thread>

namespace dovra::gtk {

class MainThreadQueue {
 public:
  MainThreadQueue();
  ~MainThreadQueue();
  MainThreadQueue(const MainThreadQueue&) = delete;
  MainThreadQueue& operator=(const MainThreadQueue&) = delete;

  // Any thread. The task runs on the main thread from the loop, never inside this call.
  void post(std::function<void()> task);
  // Runs `task` now when called on the main thread, else posts it.
  void runOnMain(std::function<void()> task);
  bool isMainThread() const { return std::this_thread::get_id() == mainThread_; }

 private:
  static gboolean drain(gpointer self);

  const std::thread::id mainThread_;
  std::mutex mutex_;
  std::deque<std::function<void()>> tasks_;
  guint source_ = 0;  // the idle source that will drain the queue, 0 when none is pending
};

}  // namespace dovra::gtk
