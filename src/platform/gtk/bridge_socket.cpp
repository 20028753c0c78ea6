/*
 * Carries frames over a non-blocking socket from GLib main loop sources. Incoming bytes pass
 * through the frame reader to the frame handler; outgoing frames gather in one pending string,
 * written at once where possible and otherwise when the socket is writable again. A lost peer or
 * unreadable input ends in close(), which drops both sources, the descriptor and any unwritten
 * bytes. Handlers run inside the read callback and may destroy the socket there.
 */
#include "platform/gtk/bridge_socket.h"

#include <fcntl.h>
#include <glib-unix.h>
#include <sys/socket.h>
#include <unistd.h>

#include <cerrno>
#include <utility>

namespace dovra::gtk::bridge_socket {
namespace {

constexpr size_t kReadChunk = 64 * 1024;
// What one turn of the main loop reads before it lets other sources run.
constexpr size_t kReadPerTurn = 1024 * 1024;

// Each flag is added to those already set, since F_SETFL and F_SETFD replace the whole set.
bool setFlags(int fd) {
  int status = fcntl(fd, F_GETFL);
  if (status < 0 || fcntl(fd, F_SETFL, status | O_NONBLOCK) < 0) return false;
  int descriptor = fcntl(fd, F_GETFD);
  return descriptor >= 0 && fcntl(fd, F_SETFD, descriptor | FD_CLOEXEC) == 0;
}

}  // namespace

FramedSocket::FramedSocket(int fd, OnFrame onFrame, std::function<void()> onClosed)
    : fd_(fd), onFrame_(std::move(onFrame)), onClosed_(std::move(onClosed)) {
  if (fd_ >= 0)
    readSource_ = g_unix_fd_add(fd_, static_cast<GIOCondition>(G_IO_IN | G_IO_HUP | G_IO_ERR),
                                onReadable, this);
}

// Does not run onClosed_: only close() reports an end. Clearing the shared flag tells a read
// callback further up the stack that its object is gone.
FramedSocket::~FramedSocket() {
  *alive_ = false;
  if (readSource_) g_source_remove(readSource_);
  if (writeSource_) g_source_remove(writeSource_);
  if (fd_ >= 0) ::close(fd_);
}

bool FramedSocket::send(FrameView frame) {
  if (fd_ < 0 || !fits(frame.token, frame.text)) return false;
  appendFrame(pending_, frame);
  // Frames share one string, so a frame sent while another is half written follows it and cannot
  // cut into it.
  if (writeSource_) return true;  // the socket is full: it goes when the socket takes it
  if (!flush()) return false;
  if (pendingStart_ < pending_.size())
    writeSource_ = g_unix_fd_add(fd_, G_IO_OUT, onWritable, this);
  return true;
}

// Writes what the socket takes now; false when the peer has gone (the socket is closed).
bool FramedSocket::flush() {
  while (pendingStart_ < pending_.size()) {
    ssize_t written =
        ::send(fd_, pending_.data() + pendingStart_, pending_.size() - pendingStart_, MSG_NOSIGNAL);
    if (written < 0 && errno == EINTR) continue;
    if (written < 0 && (errno == EAGAIN || errno == EWOULDBLOCK)) return true;
    if (written <= 0) {
      close();
      return false;
    }
    // The socket may take only part: after 10 of 18 bytes the next write starts at 10, and the
    // string is cleared once all 18 are out.
    pendingStart_ += static_cast<size_t>(written);
  }
  pending_.clear();
  pendingStart_ = 0;
  return true;
}

gboolean FramedSocket::onWritable(gint, GIOCondition, gpointer data) {
  auto* self = static_cast<FramedSocket*>(data);
  if (!self->flush()) return G_SOURCE_REMOVE;  // close() forgot the source
  if (self->pendingStart_ < self->pending_.size()) return G_SOURCE_CONTINUE;
  self->writeSource_ = 0;
  return G_SOURCE_REMOVE;
}

gboolean FramedSocket::onReadable(gint, GIOCondition, gpointer data) {
  auto* self = static_cast<FramedSocket*>(data);
  std::shared_ptr<bool> alive = self->alive_;
  char chunk[kReadChunk];
  // The total is tested before each read, so 16 full chunks of 64 KiB end the turn; what remains
  // makes the source fire again.
  for (size_t total = 0; total < kReadPerTurn;) {
    ssize_t got = ::read(self->fd_, chunk, sizeof chunk);
    if (got < 0 && errno == EINTR) continue;
    if (got < 0 && (errno == EAGAIN || errno == EWOULDBLOCK)) return G_SOURCE_CONTINUE;
    if (got <= 0) {
      // Returning G_SOURCE_REMOVE drops this source, so its id is cleared first to keep close()
      // from removing it too.
      self->readSource_ = 0;
      self->close();
      return G_SOURCE_REMOVE;
    }
    total += static_cast<size_t>(got);
    for (auto& frame : self->reader_.feed({chunk, static_cast<size_t>(got)})) {
      self->onFrame_(std::move(frame));
      // The handler may have closed or destroyed the socket: nothing of it is touched then.
      if (!*alive) return G_SOURCE_REMOVE;
      // Closed but not destroyed: close() has already removed this source, and the frames left in
      // this batch are dropped.
      if (self->fd_ < 0) return G_SOURCE_REMOVE;
    }
    if (self->reader_.failed()) {
      self->readSource_ = 0;
      self->close();
      return G_SOURCE_REMOVE;
    }
  }
  return G_SOURCE_CONTINUE;
}

void FramedSocket::close() {
  if (fd_ < 0) return;
  if (readSource_) g_source_remove(std::exchange(readSource_, 0));
  if (writeSource_) g_source_remove(std::exchange(writeSource_, 0));
  ::close(std::exchange(fd_, -1));
  pending_.clear();
  pendingStart_ = 0;
  // The callback is moved to a local, so it may destroy this socket while it runs; no member is
  // touched after it.
  if (auto onClosed = std::move(onClosed_)) onClosed();
}

bool makeSocketPair(int ends[2]) {
  return socketpair(AF_UNIX, SOCK_STREAM | SOCK_NONBLOCK | SOCK_CLOEXEC, 0, ends) == 0;
}

bool prepareReceived(int fd) { return setFlags(fd); }

}  // namespace dovra::gtk::bridge_socket
