// The single-instance guard at one socket path: the first launch binds a Unix-domain socket
// there and listens; a later launch connects, hands over its message and ends.
//
// Only the current user can use the socket: it is created with mode 0600, connections from
// a peer of another user are dropped, and a later launch hands over only to a listener of
// its own user.
#pragma once

#include <atomic>
#include <functional>
#include <memory>
#include <string>
#include <string_view>

#include "single_instance/single_instance_message.h"

namespace dovra {

enum class DiagnosticLevel { Error, Debug };
// Where the guard's diagnostic records go; empty means they are not shown anywhere.
using DiagnosticLog = std::function<void(DiagnosticLevel, const std::string& message)>;

class SingleInstanceGuard {
 public:
  enum class Outcome {
    HandedOver,  // another instance runs and has the message: this process should end
    Listening,   // this process is the running instance and listens for later launches
    NoListener,  // start normally, without listening
  };
  // Receives each later launch's message, on the listener thread.
  using Receiver = std::function<void(HandOver)>;
  // Runs a task on a thread of its own for the life of the process.
  using ThreadStarter = std::function<void(std::function<void()> task)>;

  SingleInstanceGuard(std::string socketPath, DiagnosticLog log);
  ~SingleInstanceGuard();  // stops the listener
  SingleInstanceGuard(const SingleInstanceGuard&) = delete;
  SingleInstanceGuard& operator=(const SingleInstanceGuard&) = delete;

  // Connects to the socket: hands `message` over when another instance listens there;
  // otherwise replaces a stale file, binds the socket and starts listening.
  Outcome claimOrHandOver(std::string_view message, Receiver receive,
                          const ThreadStarter& startThread);

  // At exit: stops listening and removes the socket file this process bound, if any.
  void cleanUp();

  const std::string& socketPath() const { return socketPath_; }

 private:
  struct Listener;

  void record(DiagnosticLevel level, const std::string& message) const;
  Outcome listen(Receiver receive, const ThreadStarter& startThread);
  void stop();

  std::string socketPath_;
  DiagnosticLog log_;
  std::shared_ptr<Listener> listener_;
  std::atomic<bool> bound_ = false;
};

}  // namespace dovra
