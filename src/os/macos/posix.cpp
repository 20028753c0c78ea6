#include "os/posix.h"

#include <fcntl.h>
#include <pthread.h>
#include <sys/socket.h>
#include <unistd.h>

namespace dovra::os {

// macOS has no pipe2: the flag is set right after creation.
int openCloexecPipe(int ends[2]) {
  if (::pipe(ends) != 0) return -1;
  ::fcntl(ends[0], F_SETFD, FD_CLOEXEC);
  ::fcntl(ends[1], F_SETFD, FD_CLOEXEC);
  return 0;
}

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
