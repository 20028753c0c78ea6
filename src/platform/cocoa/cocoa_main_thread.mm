#include "platform/cocoa/cocoa_main_thread.h"

#include <dispatch/dispatch.h>

#include <memory>
#include <utility>

namespace dovra::platform::cocoa {
namespace {

using detail::MainThreadTaskBody;

// The main queue owns the body from here on: it runs it, or only destroys it.
void runBody(void* raw) {
  std::unique_ptr<MainThreadTaskBody> body(static_cast<MainThreadTaskBody*>(raw));
  body->run();
}

void destroyBody(void* raw) { delete static_cast<MainThreadTaskBody*>(raw); }

}  // namespace

MainThreadTask::~MainThreadTask() {
  if (body_ == nullptr || [NSThread isMainThread]) return;
  dispatch_async_f(dispatch_get_main_queue(), body_.release(), destroyBody);
}

MainThreadTask& MainThreadTask::operator=(MainThreadTask&& other) noexcept {
  MainThreadTask replaced(std::move(*this));  // goes the way every dropped task goes
  body_ = std::move(other.body_);
  return *this;
}

void postToMainQueue(MainThreadTask task) {
  dispatch_async_f(dispatch_get_main_queue(), task.body_.release(), runBody);
}

void runOnMainQueue(MainThreadTask task) {
  if ([NSThread isMainThread]) {
    std::unique_ptr<MainThreadTaskBody> body = std::move(task.body_);
    body->run();
    return;
  }
  postToMainQueue(std::move(task));
}

MainThreadObject::~MainThreadObject() {
  if (object_ == nil || [NSThread isMainThread]) return;
  // Moved into the task, which then holds the only reference and drops it on the main
  // thread once it has run.
  postToMainQueue([held = std::move(object_)] { (void)held; });
}

}  // namespace dovra::platform::cocoa
