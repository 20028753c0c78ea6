// The system's view of the network on macOS, from an NWPathMonitor: whether a path is
// usable, and a listener told whenever that changes. Main thread.
#pragma once

#include <functional>
#include <memory>

namespace dovra::platform::cocoa {

class NetworkPathWatch {
 public:
  NetworkPathWatch();
  ~NetworkPathWatch();
  NetworkPathWatch(const NetworkPathWatch&) = delete;
  NetworkPathWatch& operator=(const NetworkPathWatch&) = delete;

  bool available() const;
  void watch(std::function<void(bool available)> changed);

 private:
  struct State;
  std::shared_ptr<State> state_;
};

}  // namespace dovra::platform::cocoa
