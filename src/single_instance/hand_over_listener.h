// The single-instance listener: serves the socket that later launches hand their command
// lines to, on a thread of its own, for as long as the instance runs.
//
// Every peer is untrusted, even of this user: a hand-over larger than a command line can
// be, or one that does not end within a few seconds, is dropped; a connection of another
// user is dropped at once. Connections are read side by side on the one thread, so a peer
// that sends nothing cannot hold up the launches behind it, and messages are delivered one
// at a time, in the order in which they are complete (for launches, the order in which
// they connected: a launch writes its message and closes at once).
#pragma once

#include <atomic>
#include <chrono>
#include <condition_variable>
#include <cstddef>
#include <deque>
#include <functional>
#include <memory>
#include <mutex>
#include <string>
#include <thread>

#include "single_instance/single_instance_message.h"
#include "single_instance/unique_fd.h"

namespace dovra {

enum class DiagnosticLevel { Error, Debug };
// Where the guard's diagnostic records go; empty means they are not shown anywhere.
using DiagnosticLog = std::function<void(DiagnosticLevel, const std::string& message)>;

struct HandOverLimits {
  // Far above what a command line can carry (a few hundred KiB to 2 MiB of arguments).
  size_t maxBytes = 4 * 1024 * 1024;
  // From connecting to closing; a launch takes well under a millisecond. A later launch
  // waits as long at most to connect and hand over.
  std::chrono::milliseconds timeLimit{5000};
  // Connections read at the same time; when one more arrives the oldest is dropped (a
  // launch completes at once, so the oldest one still open is a peer that stalls).
  size_t maxOpen = 16;
};

class HandOverListener {
 public:
  using Receiver = std::function<void(HandOver)>;

  // `socket` listens already; the listener makes it non-blocking.
  static std::shared_ptr<HandOverListener> create(UniqueFd socket, Receiver receive,
                                                  DiagnosticLog log, HandOverLimits limits);

  // The thread's body: returns once stopped.
  void serve();
  // Stops serving and waits until the receiver no longer runs (unless called from it).
  void stopAndWait();

 private:
  struct Connection;
  enum class Progress { Open, Complete, Failed };

  HandOverListener() = default;
  void run();
  // Accepts every waiting connection; false when accepting failed for a lasting reason.
  bool acceptWaiting(std::deque<Connection>& open);
  Progress readAvailable(Connection& connection, std::string& error) const;
  void deliver(const std::string& stream);
  void record(const std::string& error) const;

  UniqueFd socket_;
  UniqueFd wakeRead_;
  UniqueFd wakeWrite_;
  Receiver receive_;
  DiagnosticLog log_;
  HandOverLimits limits_;

  std::mutex threadMutex_;
  std::condition_variable threadEnded_;
  std::atomic<bool> stopping_ = false;
  bool serving_ = false;
  std::thread::id servingThread_;
};

}  // namespace dovra
