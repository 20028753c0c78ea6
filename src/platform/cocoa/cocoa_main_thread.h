// Getting work and object lifetimes onto the main thread, where AppKit and WebKit want
// them. Objective-C++ only.
#pragma once

#import <Foundation/Foundation.h>

#include <functional>

namespace dovra::platform::cocoa {

// Queues `task` on the main dispatch queue; callable from any thread.
void postToMainQueue(std::function<void()> task);

// Runs `task` at once on the main thread, otherwise queues it there.
void runOnMainQueue(std::function<void()> task);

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
