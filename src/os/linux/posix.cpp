#include "os/posix.h"

#include <dirent.h>
#include <fcntl.h>
#include <pthread.h>
#include <sys/socket.h>
#include <sys/syscall.h>
#include <unistd.h>

#include <climits>

namespace dovra::os {
namespace {

// close_range(2) (Linux 5.9): false when the kernel (or a seccomp filter) refuses it.
bool closeRange(unsigned first, unsigned last) {
  if (first > last) return true;
#ifdef SYS_close_range
  return ::syscall(SYS_close_range, first, last, 0u) == 0;
#else
  return false;
#endif
}

// The decimal descriptor number a /proc/self/fd entry is named by, or -1 ("." and "..").
int descriptorNamed(const char* name) {
  if (*name == '\0') return -1;
  int fd = 0;
  for (; *name != '\0'; ++name) {
    if (*name < '0' || *name > '9' || fd > (INT_MAX - 9) / 10) return -1;
    fd = fd * 10 + (*name - '0');
  }
  return fd;
}

// Closes what /proc/self/fd lists, reading it with getdents64 into a buffer on the stack
// (opendir would allocate). False when /proc is not there.
bool closeListedDescriptors(int keep) {
  int directory = ::open("/proc/self/fd", O_RDONLY | O_DIRECTORY | O_CLOEXEC);
  if (directory < 0) return false;
  alignas(struct dirent64) char buffer[4096];
  for (;;) {
    ssize_t length = ::getdents64(directory, buffer, sizeof buffer);
    if (length <= 0) break;
    // Closing an entry already read does not disturb the listing: it goes by number.
    for (ssize_t offset = 0; offset < length;) {
      const auto* entry = reinterpret_cast<const struct dirent64*>(buffer + offset);
      offset += entry->d_reclen;
      int fd = descriptorNamed(entry->d_name);
      if (fd > 2 && fd != keep && fd != directory) ::close(fd);
    }
  }
  ::close(directory);
  return true;
}

}  // namespace

int openCloexecPipe(int ends[2]) { return ::pipe2(ends, O_CLOEXEC); }

int cloexecSocket(int domain, int type) { return ::socket(domain, type | SOCK_CLOEXEC, 0); }

int acceptCloexec(int listeningFd) {
  return ::accept4(listeningFd, nullptr, nullptr, SOCK_CLOEXEC);
}

void closeInheritedDescriptors(int keep, int bound) {
  bool closed = keep > 2 ? closeRange(3, static_cast<unsigned>(keep) - 1) &&
                               closeRange(static_cast<unsigned>(keep) + 1, ~0u)
                         : closeRange(3, ~0u);
  if (closed || closeListedDescriptors(keep)) return;
  for (int fd = 3; fd < bound; ++fd) {
    if (fd != keep) ::close(fd);
  }
}

int descriptorBound() {
  long limit = ::sysconf(_SC_OPEN_MAX);
  if (limit < 0) return 1024;  // no limit known: FD_SETSIZE, what select could ever see
  return limit > INT_MAX ? INT_MAX : static_cast<int>(limit);
}

void nameCurrentThread(const char* name) { pthread_setname_np(pthread_self(), name); }

// Linux has no socket option for it: every `send` says so instead.
void preventSigpipe(int) {}
int sendFlagsWithoutSignal() { return MSG_NOSIGNAL; }

bool peerIsCurrentUser(int socketFd) {
  ucred credentials{};
  socklen_t length = sizeof credentials;
  if (::getsockopt(socketFd, SOL_SOCKET, SO_PEERCRED, &credentials, &length) != 0) return false;
  return credentials.uid == ::geteuid();
}

}  // namespace dovra::os
