#include "single_instance/single_instance_guard.h"

#include <fcntl.h>
#include <sys/socket.h>
#include <sys/time.h>
#include <unistd.h>

#include <cerrno>
#include <chrono>
#include <utility>

#include "os/posix.h"
#include "single_instance/claim_lock.h"
#include "single_instance/socket_file.h"
#include "support/result.h"

namespace dovra {

namespace {

Result<UniqueFd> newSocket() {
  UniqueFd fd(os::cloexecSocket(AF_UNIX, SOCK_STREAM));
  if (!fd) return fail(osError(errno));
  os::preventSigpipe(fd.get());
  return fd;
}

// Bounds how long a blocking connect or send on `fd` waits (after that it fails with EAGAIN).
void limitBlockingSends(int fd, std::chrono::milliseconds limit) {
  timeval time{};
  time.tv_sec = static_cast<time_t>(limit.count() / 1000);
  time.tv_usec = static_cast<suseconds_t>(limit.count() % 1000 * 1000);
  ::setsockopt(fd, SOL_SOCKET, SO_SNDTIMEO, &time, sizeof time);
}

Status writeAll(int fd, std::string_view data) {
  const int kFlags = os::sendFlagsWithoutSignal();
  while (!data.empty()) {
    ssize_t written = ::send(fd, data.data(), data.size(), kFlags);
    if (written < 0) {
      if (errno == EINTR) continue;
      return fail(osError(errno));
    }
    data.remove_prefix(static_cast<size_t>(written));
  }
  return {};
}

}  // namespace

SingleInstanceGuard::SingleInstanceGuard(std::string socketPath, DiagnosticLog log,
                                         HandOverLimits limits)
    : socketPath_(std::move(socketPath)), log_(std::move(log)), limits_(limits) {}

SingleInstanceGuard::~SingleInstanceGuard() {
  if (listener_) listener_->stopAndWait();
}

void SingleInstanceGuard::record(DiagnosticLevel level, const std::string& message) const {
  if (log_) log_(level, message);
}

SingleInstanceGuard::Outcome SingleInstanceGuard::claimOrHandOver(std::string_view message) {
  auto notifyFailed = [this](const std::string& error) {
    record(DiagnosticLevel::Debug,
           "single_instance failed to notify - launching normally: " + error);
    return Outcome::NoListener;
  };

  // Held until this launch has handed over or listens: nobody else claims meanwhile.
  auto lock = ClaimLock::acquire(socketPath_);
  auto client = newSocket();
  if (!client) return notifyFailed(client.error());
  // A listener whose queue of waiting launches is full makes connect wait: not for ever.
  limitBlockingSends(client->get(), limits_.timeLimit);

  int error = connectToSocket(client->get(), socketPath_);
  if (error == 0) {
    lock.release();
    // Never hand the command line to a process of another user squatting on the path.
    if (!os::peerIsCurrentUser(client->get())) {
      return notifyFailed("the socket at " + socketPath_ + " belongs to another user");
    }
    auto written = writeAll(client->get(), message);
    if (!written)
      record(DiagnosticLevel::Debug, "single_instance failed to notify: " + written.error());
    return Outcome::HandedOver;
  }
  if (error != ENOENT && error != ECONNREFUSED) return notifyFailed(osError(error));
  // Nobody listens: the file, if any, was left by an instance that ended without cleaning up.
  ::unlink(socketPath_.c_str());
  return listen();
}

SingleInstanceGuard::Outcome SingleInstanceGuard::listen() {
  auto listenFailed = [this](const std::string& error) {
    record(DiagnosticLevel::Error,
           "single_instance failed to listen to other processes - launching normally: " + error);
    return Outcome::NoListener;
  };

  auto server = newSocket();
  if (!server) return listenFailed(server.error());
  auto bound = listenOwnerOnly(server->get(), socketPath_);
  if (!bound) return listenFailed(bound.error());
  std::lock_guard lock(mutex_);
  boundFile_ = *bound;
  boundSocket_ = std::move(*server);
  return Outcome::Listening;
}

void SingleInstanceGuard::serve(Receiver receive, const ThreadStarter& startThread) {
  std::lock_guard lock(mutex_);
  if (!boundSocket_ || listener_) return;
  listener_ = HandOverListener::create(std::move(boundSocket_), std::move(receive), log_, limits_);
  if (!listener_) {
    record(DiagnosticLevel::Error,
           "single_instance failed to listen to other processes - launching normally: " +
               osError(errno));
    return;
  }
  startThread([listener = listener_] { listener->serve(); });
}

void SingleInstanceGuard::cleanUp() {
  std::shared_ptr<HandOverListener> listener;
  std::optional<FileIdentity> boundFile;
  {
    std::lock_guard lock(mutex_);
    listener = listener_;
    boundFile = std::exchange(boundFile_, std::nullopt);
    boundSocket_.reset();
  }
  if (listener) listener->stopAndWait();
  if (!boundFile) return;
  // Under the claim lock, so that no launch binds a new socket between the check and the
  // removal.
  auto claim = ClaimLock::acquire(socketPath_);
  if (identityOf(socketPath_) == boundFile) ::unlink(socketPath_.c_str());
}

}  // namespace dovra
