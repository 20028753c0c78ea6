#include "single_instance/single_instance_guard.h"

#include <fcntl.h>
#include <poll.h>
#include <sys/socket.h>
#include <sys/stat.h>
#include <sys/types.h>
#include <sys/un.h>
#include <unistd.h>

#include <cerrno>
#include <condition_variable>
#include <cstring>
#include <mutex>
#include <system_error>
#include <thread>
#include <utility>

#include "os/posix.h"
#include "support/result.h"
#include "support/utf8.h"

namespace dovra {

namespace {

class UniqueFd {
 public:
  UniqueFd() = default;
  explicit UniqueFd(int fd) : fd_(fd) {}
  UniqueFd(UniqueFd&& other) noexcept : fd_(std::exchange(other.fd_, -1)) {}
  UniqueFd& operator=(UniqueFd&& other) noexcept {
    if (this != &other) {
      reset();
      fd_ = std::exchange(other.fd_, -1);
    }
    return *this;
  }
  UniqueFd(const UniqueFd&) = delete;
  UniqueFd& operator=(const UniqueFd&) = delete;
  ~UniqueFd() { reset(); }

  int get() const { return fd_; }
  explicit operator bool() const { return fd_ >= 0; }
  void reset() {
    if (fd_ >= 0) ::close(fd_);
    fd_ = -1;
  }

 private:
  int fd_ = -1;
};

std::string osError(int code) {
  return std::system_category().message(code) + " (os error " + std::to_string(code) + ")";
}

void setFlags(int fd, bool nonBlocking) {
  ::fcntl(fd, F_SETFD, ::fcntl(fd, F_GETFD) | FD_CLOEXEC);
  if (nonBlocking) ::fcntl(fd, F_SETFL, ::fcntl(fd, F_GETFL) | O_NONBLOCK);
}

Result<UniqueFd> newSocket() {
  UniqueFd fd(::socket(AF_UNIX, SOCK_STREAM, 0));
  if (!fd) return fail(osError(errno));
  setFlags(fd.get(), false);
  os::preventSigpipe(fd.get());
  return fd;
}

Result<sockaddr_un> socketAddress(const std::string& path) {
  sockaddr_un address{};
  address.sun_family = AF_UNIX;
  if (path.empty() || path.size() >= sizeof address.sun_path) return fail(osError(ENAMETOOLONG));
  std::memcpy(address.sun_path, path.data(), path.size());
  return address;
}

const sockaddr* asSockaddr(const sockaddr_un& address) {
  return reinterpret_cast<const sockaddr*>(&address);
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

// The listening socket and the thread that serves it. The thread shares ownership, so the
// descriptors stay open until it has ended; `stopAndWait` wakes it through the pipe and
// waits until it no longer runs the receiver (which may use the application).
struct SingleInstanceGuard::Listener {
  UniqueFd socket;
  UniqueFd wakeRead;
  UniqueFd wakeWrite;
  std::atomic<bool> stopping = false;
  Receiver receive;
  DiagnosticLog log;

  std::mutex threadMutex;
  std::condition_variable threadEnded;
  bool serving = false;
  std::thread::id servingThread;

  // The thread's entry point.
  void serve() {
    {
      std::lock_guard lock(threadMutex);
      if (stopping) return;
      serving = true;
      servingThread = std::this_thread::get_id();
    }
    run();
    {
      std::lock_guard lock(threadMutex);
      serving = false;
    }
    threadEnded.notify_all();
  }

  void stopAndWait() {
    stopping = true;
    char byte = 1;
    (void)!::write(wakeWrite.get(), &byte, 1);
    std::unique_lock lock(threadMutex);
    if (servingThread == std::this_thread::get_id()) return;  // stopped by its own receiver
    threadEnded.wait(lock, [this] { return !serving; });
  }

  enum class Wait { Ready, Stopped, TimedOut };

  void record(const std::string& message) const {
    if (log) log(DiagnosticLevel::Debug, message);
  }

  // Waits until `fd` is readable (with no `fd`, until the timeout) or the listener is stopped.
  Wait waitFor(int fd, int timeoutMs = -1) const {
    for (;;) {
      if (stopping) return Wait::Stopped;
      pollfd fds[2] = {{wakeRead.get(), POLLIN, 0}, {fd, POLLIN, 0}};
      int ready = ::poll(fds, fd >= 0 ? 2 : 1, timeoutMs);
      if (ready < 0 && errno == EINTR) continue;
      if (stopping || fds[0].revents != 0) return Wait::Stopped;
      if (ready == 0) return Wait::TimedOut;
      return Wait::Ready;  // or poll failed: the next call on `fd` reports why
    }
  }

  void run() {
    for (;;) {
      if (waitFor(socket.get()) == Wait::Stopped) return;
      UniqueFd connection(::accept(socket.get(), nullptr, nullptr));
      if (!connection) {
        int error = errno;
        if (error == EINTR || error == EAGAIN || error == EWOULDBLOCK || error == ECONNABORTED)
          continue;
        record("single_instance failed to be notified: " + osError(error));
        // A lasting failure (out of descriptors) must not turn into a busy loop.
        if (waitFor(-1, 100) == Wait::Stopped) return;
        continue;
      }
      setFlags(connection.get(), false);
      if (!os::peerIsCurrentUser(connection.get())) {
        record(
            "single_instance failed to be notified: the connecting process belongs to "
            "another user");
        continue;
      }
      std::string stream;
      int error = 0;
      if (!readToEnd(connection.get(), stream, error)) {
        if (stopping) return;
        record("single_instance failed to be notified: " + osError(error));
        continue;
      }
      connection.reset();
      if (!utf8::isValid(stream)) {
        record("single_instance failed to be notified: stream did not contain valid UTF-8");
        continue;
      }
      if (receive) receive(decodeHandOver(stream));
    }
  }

  bool readToEnd(int fd, std::string& out, int& error) const {
    char buffer[16384];
    for (;;) {
      if (waitFor(fd) == Wait::Stopped) return false;
      ssize_t count = ::read(fd, buffer, sizeof buffer);
      if (count == 0) return true;
      if (count > 0) {
        out.append(buffer, static_cast<size_t>(count));
        continue;
      }
      if (errno == EINTR || errno == EAGAIN || errno == EWOULDBLOCK) continue;
      error = errno;
      return false;
    }
  }
};

SingleInstanceGuard::SingleInstanceGuard(std::string socketPath, DiagnosticLog log)
    : socketPath_(std::move(socketPath)), log_(std::move(log)) {}

SingleInstanceGuard::~SingleInstanceGuard() { stop(); }

void SingleInstanceGuard::record(DiagnosticLevel level, const std::string& message) const {
  if (log_) log_(level, message);
}

SingleInstanceGuard::Outcome SingleInstanceGuard::claimOrHandOver(
    std::string_view message, Receiver receive, const ThreadStarter& startThread) {
  auto notifyFailed = [this](const std::string& error) {
    record(DiagnosticLevel::Debug,
           "single_instance failed to notify - launching normally: " + error);
    return Outcome::NoListener;
  };

  auto address = socketAddress(socketPath_);
  if (!address) return notifyFailed(address.error());
  auto client = newSocket();
  if (!client) return notifyFailed(client.error());

  if (::connect(client->get(), asSockaddr(*address), sizeof *address) == 0) {
    // Never hand the command line to a process of another user squatting on the path.
    if (!os::peerIsCurrentUser(client->get())) {
      return notifyFailed("the socket at " + socketPath_ + " belongs to another user");
    }
    auto written = writeAll(client->get(), message);
    if (!written)
      record(DiagnosticLevel::Debug, "single_instance failed to notify: " + written.error());
    return Outcome::HandedOver;
  }

  int error = errno;
  if (error != ENOENT && error != ECONNREFUSED) return notifyFailed(osError(error));
  // Nobody listens: the file, if any, was left by an instance that ended without cleaning up.
  ::unlink(socketPath_.c_str());
  return listen(std::move(receive), startThread);
}

SingleInstanceGuard::Outcome SingleInstanceGuard::listen(Receiver receive,
                                                         const ThreadStarter& startThread) {
  auto listenFailed = [this](const std::string& error) {
    record(DiagnosticLevel::Error,
           "single_instance failed to listen to other processes - launching normally: " + error);
    return Outcome::NoListener;
  };

  auto address = socketAddress(socketPath_);
  if (!address) return listenFailed(address.error());
  auto server = newSocket();
  if (!server) return listenFailed(server.error());

  // The socket file gets mode 0600 from the moment it exists: only this user may connect.
  // (umask is process-wide; this runs during start-up, before other threads create files.)
  mode_t previousMask = ::umask(0177);
  int bound = ::bind(server->get(), asSockaddr(*address), sizeof *address);
  int bindError = errno;
  ::umask(previousMask);
  if (bound != 0) return listenFailed(osError(bindError));
  bound_ = true;
  ::chmod(socketPath_.c_str(), 0600);

  auto unbind = [this] {
    bound_ = false;
    ::unlink(socketPath_.c_str());
  };
  if (::listen(server->get(), SOMAXCONN) != 0) {
    int error = errno;
    unbind();
    return listenFailed(osError(error));
  }
  setFlags(server->get(), true);

  int wake[2];
  if (::pipe(wake) != 0) {
    int error = errno;
    unbind();
    return listenFailed(osError(error));
  }
  auto listener = std::make_shared<Listener>();
  listener->socket = std::move(*server);
  listener->wakeRead = UniqueFd(wake[0]);
  listener->wakeWrite = UniqueFd(wake[1]);
  setFlags(wake[0], true);
  setFlags(wake[1], true);
  listener->receive = std::move(receive);
  listener->log = log_;
  listener_ = listener;
  startThread([listener] { listener->serve(); });
  return Outcome::Listening;
}

void SingleInstanceGuard::stop() {
  if (listener_) listener_->stopAndWait();
}

void SingleInstanceGuard::cleanUp() {
  stop();
  if (bound_.exchange(false)) ::unlink(socketPath_.c_str());
}

}  // namespace dovra
