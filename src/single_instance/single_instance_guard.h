// The single-instance guard at one socket path: the first launch binds a Unix-domain socket
// there and listens; a later launch connects, hands over its message and ends.
//
// Only the current user can use the socket: it is created with mode 0600, connections from
// a peer of another user are dropped, and a later launch hands over only to a listener of
// its own user. Claims at one path are made one at a time (a lock beside the socket), and
// an instance removes the socket file at exit only if it is still the one it bound.
#pragma once

#include <functional>
#include <memory>
#include <mutex>
#include <optional>
#include <string>
#include <string_view>

#include "single_instance/hand_over_listener.h"
#include "single_instance/single_instance_message.h"
#include "single_instance/socket_file.h"
#include "single_instance/unique_fd.h"

namespace dovra {

class SingleInstanceGuard {
 public:
  enum class Outcome {
    HandedOver,  // another instance runs and has the message: this process should end
    Listening,   // this process is the running instance: later launches can connect
    NoListener,  // start normally, without listening
  };
  // Receives each later launch's message, on the listener thread.
  using Receiver = HandOverListener::Receiver;
  // Runs a task on a thread of its own for the life of the process.
  using ThreadStarter = std::function<void(std::function<void()> task)>;

  SingleInstanceGuard(std::string socketPath, DiagnosticLog log, HandOverLimits limits = {});
  ~SingleInstanceGuard();  // stops the listener
  SingleInstanceGuard(const SingleInstanceGuard&) = delete;
  SingleInstanceGuard& operator=(const SingleInstanceGuard&) = delete;

  // Connects to the socket: hands `message` over when another instance listens there;
  // otherwise replaces a stale file, binds the socket and listens. Later launches that
  // connect from then on wait, their messages kept, until `serve` starts reading.
  Outcome claimOrHandOver(std::string_view message);

  // Starts serving the bound socket on a thread from `startThread`; nothing without one.
  void serve(Receiver receive, const ThreadStarter& startThread);

  // At exit: stops listening and removes the socket file if it is still the one this
  // process bound (a later launch may have replaced it meanwhile).
  void cleanUp();

  const std::string& socketPath() const { return socketPath_; }

 private:
  void record(DiagnosticLevel level, const std::string& message) const;
  Outcome listen();

  std::string socketPath_;
  DiagnosticLog log_;
  HandOverLimits limits_;

  std::mutex mutex_;
  UniqueFd boundSocket_;                   // listening, until `serve` takes it
  std::optional<FileIdentity> boundFile_;  // the socket file this process bound
  std::shared_ptr<HandOverListener> listener_;
};

}  // namespace dovra
