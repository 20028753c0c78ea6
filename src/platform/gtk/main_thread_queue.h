// Carries tasks from any thread to the GLib main loop of the thread that created the
// queue (the main thread), in the order they were posted. The backend's one way to reach
// that loop: the platform makes one queue and hands it to every part that needs it.
//
// A task meant for the main loop runs on the main thread or not at all: never on the thread
// that asked, not even while no loop runs (before it starts, or once it has ended and the
// workers are still finishing), since the state it touches (GTK, WebKit, the windows) is
// the main thread's alone. Once the loop has ended the platform closes the queue: what is
// queued then, and what is posted later, is dropped unrun, and destroyed on the main thread.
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

  // Any thread. The task runs on the main thread from the loop, never inside this call
  // (once the queue is closed it never runs: see `close`).
  void post(std::function<void()> task);
  // Runs `task` now when called on the main thread, else posts it; from any other thread it
  // is always posted, whether or not the main loop runs.
  void runOnMain(std::function<void()> task);
  bool isMainThread() const { return std::this_thread::get_id() == mainThread_; }

  // Main thread, once the loop has ended: from now on no task runs. The queued ones are
  // destroyed here, unrun. A task posted later is destroyed at once when posted from the
  // main thread; one posted from another thread is kept for the next `close` or the
  // destructor, so that it is destroyed on the main thread too. Why drop rather than run:
  // after the loop, the windows and the services a task was meant for are being taken down
  // (or are gone), and a late answer or event has nobody left to reach. Why on the main
  // thread: a task may hold the last reference to a GObject (a WebKit request, a view),
  // which must not be finalized on a worker. Call it again once the workers have stopped.
  void close();

 private:
  static gboolean drain(gpointer self);

  const std::thread::id mainThread_;
  std::mutex mutex_;
  std::deque<std::function<void()>> tasks_;
  guint source_ = 0;  // the idle source that will drain the queue, 0 when none is pending
  bool closed_ = false;
};

}  // namespace dovra::gtk
