#include "os/posix.h"

#include <fcntl.h>
#include <pthread.h>
#include <sys/socket.h>
#include <unistd.h>

namespace dovra::os {

int openCloexecPipe(int ends[2]) { return ::pipe2(ends, O_CLOEXEC); }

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
