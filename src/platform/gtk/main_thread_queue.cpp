#include "platform/gtk/main_thread_queue.h"

#include <utility>

namespace dovra::gtk {

MainThreadQueue::MainThreadQueue() : mainThread_(std::this_thread::get_id()) {}

MainThreadQueue::~MainThreadQueue() {
  std::deque<std::function<void()>> dropped;
  {
    std::lock_guard lock(mutex_);
    closed_ = true;  // a post from a dropped task's captures adds no source for a gone queue
    if (source_ != 0) g_source_remove(source_);
    source_ = 0;
    dropped.swap(tasks_);
  }
  // Destroyed without the lock: a task's captures may post on their way out.
}

void MainThreadQueue::post(std::function<void()> task) {
  std::unique_lock lock(mutex_);
  if (closed_) {
    if (!isMainThread()) {
      tasks_.push_back(std::move(task));  // destroyed by the main thread later
      return;
    }
    lock.unlock();
    task = nullptr;  // dropped here, on the main thread
    return;
  }
  tasks_.push_back(std::move(task));
  // One idle source drains everything queued so far; further posts ride on it.
  if (source_ == 0) source_ = g_idle_add_full(G_PRIORITY_DEFAULT, drain, this, nullptr);
}

void MainThreadQueue::runOnMain(std::function<void()> task) {
  if (isMainThread()) {
    task();
  } else {
    post(std::move(task));
  }
}

void MainThreadQueue::close() {
  std::deque<std::function<void()>> dropped;
  {
    std::lock_guard lock(mutex_);
    closed_ = true;
    if (source_ != 0) g_source_remove(source_);
    source_ = 0;
    dropped.swap(tasks_);
  }
  // Destroyed here, unrun, without the lock (their captures may post on their way out).
}

gboolean MainThreadQueue::drain(gpointer self) {
  auto* queue = static_cast<MainThreadQueue*>(self);
  std::deque<std::function<void()>> tasks;
  {
    std::lock_guard lock(queue->mutex_);
    tasks.swap(queue->tasks_);
    queue->source_ = 0;
  }
  for (auto& task : tasks) task();
  return G_SOURCE_REMOVE;
}

}  // namespace dovra::gtk
