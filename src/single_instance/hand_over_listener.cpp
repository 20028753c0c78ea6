/*
 * Runs the listening socket in one poll loop on the thread that calls `serve`. Each pass drops
 * connections past their deadline, polls the wake pipe, the socket and the open connections, reads
 * what has arrived, delivers finished streams and only then accepts new peers. A stream is
 * finished when its peer closes; it is then checked as UTF-8, decoded and passed to the receiver
 * on that same thread. `stopAndWait` sets the stop flag, writes to the pipe to end a sleeping
 * poll, and waits until `serve` has left the loop.
 */
#include "single_instance/hand_over_listener.h"

#include <fcntl.h>
#include <poll.h>
#include <sys/socket.h>

#include <algorithm>
#include <cerrno>
#include <vector>

#include "os/posix.h"
#include "single_instance/socket_file.h"
#include "support/utf8.h"

namespace dovra {

namespace {

using Clock = std::chrono::steady_clock;

// After an accept failure that lasts (out of descriptors), the socket stays readable:
// leave it alone for a moment rather than spin.
constexpr auto kAcceptPause = std::chrono::milliseconds(100);

void makeNonBlocking(int fd) { ::fcntl(fd, F_SETFL, ::fcntl(fd, F_GETFL) | O_NONBLOCK); }

// Rounds up, so 0.3 ms left gives a poll timeout of 1; rounding down to 0 would spin until the
// moment came. The upper clamp only costs an extra pass of the loop.
int millisecondsUntil(Clock::time_point when) {
  auto left = std::chrono::ceil<std::chrono::milliseconds>(when - Clock::now()).count();
  return static_cast<int>(std::clamp<long long>(left, 0, 60'000));
}

}  // namespace

struct HandOverListener::Connection {
  UniqueFd fd;
  std::string bytes;
  // Set once at accept and not extended by arriving data, so a peer that trickles bytes is dropped
  // as well.
  Clock::time_point deadline;
};

std::shared_ptr<HandOverListener> HandOverListener::create(UniqueFd socket, Receiver receive,
                                                           DiagnosticLog log,
                                                           HandOverLimits limits) {
  int wake[2];
  if (os::openCloexecPipe(wake) != 0) return nullptr;
  std::shared_ptr<HandOverListener> listener(new HandOverListener());
  listener->wakeRead_ = UniqueFd(wake[0]);
  listener->wakeWrite_ = UniqueFd(wake[1]);
  makeNonBlocking(wake[0]);
  // With the write end non-blocking, `stopAndWait` cannot hang on a full pipe.
  makeNonBlocking(wake[1]);
  makeNonBlocking(socket.get());
  listener->socket_ = std::move(socket);
  listener->receive_ = std::move(receive);
  listener->log_ = std::move(log);
  listener->limits_ = limits;
  return listener;
}

void HandOverListener::serve() {
  {
    std::lock_guard lock(threadMutex_);
    // Checked under the mutex that `stopAndWait` takes after setting the flag: either this sees
    // the flag and never runs, or the stopper sees `serving_` set and waits.
    if (stopping_) return;
    serving_ = true;
    servingThread_ = std::this_thread::get_id();
  }
  run();
  {
    std::lock_guard lock(threadMutex_);
    serving_ = false;
  }
  threadEnded_.notify_all();
}

void HandOverListener::stopAndWait() {
  stopping_ = true;
  char byte = 1;
  (void)!::write(wakeWrite_.get(), &byte, 1);
  std::unique_lock lock(threadMutex_);
  // Waiting here would deadlock: `serving_` is cleared only after the receiver making this call
  // has returned.
  if (servingThread_ == std::this_thread::get_id()) return;  // stopped by its own receiver
  threadEnded_.wait(lock, [this] { return !serving_; });
}

void HandOverListener::record(const std::string& error) const {
  if (log_) log_(DiagnosticLevel::Debug, "single_instance failed to be notified: " + error);
}

void HandOverListener::run() {
  std::deque<Connection> open;
  Clock::time_point acceptPausedUntil{};
  std::vector<pollfd> fds;
  for (;;) {
    auto now = Clock::now();
    std::erase_if(open, [&](const Connection& connection) {
      if (connection.deadline > now) return false;
      record("the hand-over did not end within " + std::to_string(limits_.timeLimit.count()) +
             " ms");
      return true;
    });

    bool acceptPaused = now < acceptPausedUntil;
    // -1 waits without limit. Otherwise the nearest moment wins: 100 ms of accept pause and a
    // connection with 40 ms left give 40.
    int timeout = -1;
    if (acceptPaused) timeout = millisecondsUntil(acceptPausedUntil);
    for (const auto& connection : open) {
      int left = millisecondsUntil(connection.deadline);
      timeout = timeout < 0 ? left : std::min(timeout, left);
    }

    fds.clear();
    fds.push_back({wakeRead_.get(), POLLIN, 0});
    fds.push_back({acceptPaused ? -1 : socket_.get(), POLLIN, 0});  // -1: not polled
    for (const auto& connection : open) fds.push_back({connection.fd.get(), POLLIN, 0});
    if (::poll(fds.data(), fds.size(), timeout) < 0 && errno != EINTR) {
      record(osError(errno));
      acceptPausedUntil = Clock::now() + kAcceptPause;
      continue;
    }
    // The wake byte is never read, so the pipe stays readable and a stop cannot be missed. After
    // EINTR the entries still hold the 0 they were pushed with, and the pass finds nothing ready.
    if (stopping_ || fds[0].revents != 0) return;

    // Connections already open first, in the order in which they were accepted.
    std::vector<std::string> complete;
    // Entries 0 and 1 are the pipe and the socket; from 2 on they match `open` one for one, so
    // `open` must not change between filling `fds` and this walk.
    size_t index = 2;
    std::erase_if(open, [&](Connection& connection) {
      // Tests for any event, not just POLLIN, since a hang-up or error must also lead to a read.
      if (fds[index++].revents == 0) return false;
      std::string error;
      switch (readAvailable(connection, error)) {
        case Progress::Open:
          return false;
        case Progress::Complete:
          complete.push_back(std::move(connection.bytes));
          return true;
        case Progress::Failed:
          record(error);
          return true;
      }
      return true;
    });
    for (const auto& stream : complete) {
      if (stopping_) return;
      deliver(stream);
    }
    if (fds[1].revents != 0 && !acceptWaiting(open)) {
      acceptPausedUntil = Clock::now() + kAcceptPause;
    }
  }
}

bool HandOverListener::acceptWaiting(std::deque<Connection>& open) {
  for (;;) {
    if (stopping_) return true;
    UniqueFd fd(os::acceptCloexec(socket_.get()));
    if (!fd) {
      int error = errno;
      // The peer gave up before it was accepted, or a signal came: neither says anything about the
      // launches still queued.
      if (error == EINTR || error == ECONNABORTED) continue;
      if (error == EAGAIN || error == EWOULDBLOCK) return true;
      record(osError(error));
      return false;
    }
    makeNonBlocking(fd.get());
    if (!os::peerIsCurrentUser(fd.get())) {
      record("the connecting process belongs to another user");
      continue;
    }
    Connection connection{std::move(fd), {}, Clock::now() + limits_.timeLimit};
    // A launch has usually written and closed already: its message is delivered at once.
    std::string error;
    switch (readAvailable(connection, error)) {
      case Progress::Complete:
        deliver(connection.bytes);
        continue;
      case Progress::Failed:
        record(error);
        continue;
      case Progress::Open:
        break;
    }
    // Only unfinished connections get here. With a limit of 16, a 17th removes the front one,
    // which is the oldest because new ones join at the back.
    if (open.size() >= limits_.maxOpen) {
      record("too many connections at once: the longest open one was dropped");
      open.pop_front();
    }
    open.push_back(std::move(connection));
  }
}

HandOverListener::Progress HandOverListener::readAvailable(Connection& connection,
                                                           std::string& error) const {
  char buffer[65536];
  for (;;) {
    ssize_t count = ::read(connection.fd.get(), buffer, sizeof buffer);
    if (count == 0) return Progress::Complete;
    if (count > 0) {
      connection.bytes.append(buffer, static_cast<size_t>(count));
      // Checked after each append, so the buffer exceeds the limit by at most one read; a stream
      // of exactly `maxBytes` still passes.
      if (connection.bytes.size() > limits_.maxBytes) {
        error = "the hand-over is larger than " + std::to_string(limits_.maxBytes) + " bytes";
        return Progress::Failed;
      }
      continue;
    }
    if (errno == EINTR) continue;
    if (errno == EAGAIN || errno == EWOULDBLOCK) return Progress::Open;
    error = osError(errno);
    return Progress::Failed;
  }
}

void HandOverListener::deliver(const std::string& stream) {
  if (!utf8::isValid(stream)) {
    record("stream did not contain valid UTF-8");
    return;
  }
  if (receive_) receive_(decodeHandOver(stream));
}

}  // namespace dovra
