#include "platform/cocoa/cocoa_main_thread.h"

#include <dispatch/dispatch.h>

#include <memory>
#include <utility>

namespace dovra::platform::cocoa {

void postToMainQueue(std::function<void()> task) {
  auto* context = new std::function<void()>(std::move(task));
  dispatch_async_f(dispatch_get_main_queue(), context, [](void* raw) {
    std::unique_ptr<std::function<void()>> owned(static_cast<std::function<void()>*>(raw));
    (*owned)();
  });
}

void runOnMainQueue(std::function<void()> task) {
  if ([NSThread isMainThread]) {
    task();
    return;
  }
  postToMainQueue(std::move(task));
}

MainThreadObject::~MainThreadObject() {
  if (object_ == nil || [NSThread isMainThread]) return;
  // Moved, not copied: the queued task then holds the only reference, and drops it on the
  // main thread once it has run.
  postToMainQueue([held = std::move(object_)] { (void)held; });
}

}  // namespace dovra::platform::cocoa
