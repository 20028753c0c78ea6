#include "os/posix.h"

#include <fcntl.h>
#include <pthread.h>
#include <sys/socket.h>
#include <unistd.h>

#include <cerrno>

namespace dovra::os {
namespace {

// Marks `fd` close-on-exec; on failure closes it and returns -1 with errno set.
int closingOnExec(int fd) {
  if (fd < 0) return -1;
  if (::fcntl(fd, F_SETFD, FD_CLOEXEC) != 0) {
    int error = errno;
    ::close(fd);
    errno = error;
    return -1;
  }
  return fd;
}

}  // namespace

// macOS has no pipe2: the flag is set right after creation.
int openCloexecPipe(int ends[2]) {
  if (::pipe(ends) != 0) return -1;
  if (closingOnExec(ends[0]) < 0) {
    int error = errno;
    ::close(ends[1]);
    errno = error;
    return -1;
  }
  if (closingOnExec(ends[1]) < 0) {
    int error = errno;
    ::close(ends[0]);
    errno = error;
    return -1;
  }
  return 0;
}

// No SOCK_CLOEXEC either.
int cloexecSocket(int domain, int type) { return closingOnExec(::socket(domain, type, 0)); }

// No accept4: accept, then the flag. A BSD accept hands the listener's O_NONBLOCK down to
// the connection; it is taken off again, so that a connection is blocking as on Linux.
int acceptCloexec(int listeningFd) {
  int fd = closingOnExec(::accept(listeningFd, nullptr, nullptr));
  if (fd < 0) return -1;
  int flags = ::fcntl(fd, F_GETFL);
  if (flags >= 0 && (flags & O_NONBLOCK) != 0) ::fcntl(fd, F_SETFL, flags & ~O_NONBLOCK);
  return fd;
}

// No close_range, and /dev/fd cannot be read without allocating: every descriptor below
// the table's size is closed one by one.
void closeInheritedDescriptors(int keep, int bound) {
  for (int fd = 3; fd < bound; ++fd) {
    if (fd != keep) ::close(fd);
  }
}

// The size of the descriptor table: no descriptor of the process is at or above it.
int descriptorBound() { return ::getdtablesize(); }

// macOS names only the calling thread.
void nameCurrentThread(const char* name) { pthread_setname_np(name); }

// macOS has no MSG_NOSIGNAL: the socket itself is told.
void preventSigpipe(int socketFd) {
  int on = 1;
  ::setsockopt(socketFd, SOL_SOCKET, SO_NOSIGPIPE, &on, sizeof on);
}
int sendFlagsWithoutSignal() { return 0; }

bool peerIsCurrentUser(int socketFd) {
  uid_t uid = 0;
  gid_t gid = 0;
  if (::getpeereid(socketFd, &uid, &gid) != 0) return false;
  return uid == ::geteuid();
}

}  // namespace dovra::os
