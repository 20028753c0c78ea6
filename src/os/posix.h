// The system calls whose form differs between Linux and macOS, one name each; the build
// picks the implementation (os/linux/posix.cpp or os/macos/posix.cpp).
#pragma once

namespace dovra::os {

// A pipe whose two ends close on exec, so that a program started later never holds them.
// 0 on success, -1 with errno set.
int openCloexecPipe(int ends[2]);

// Names the calling thread as debuggers and process lists show it (at most 15 bytes).
void nameCurrentThread(const char* name);

// Writing to a socket whose peer has gone must fail with EPIPE, not raise SIGPIPE: call
// `preventSigpipe` on every new socket and pass `sendFlagsWithoutSignal()` to `send`
// (each system has one of the two ways).
void preventSigpipe(int socketFd);
int sendFlagsWithoutSignal();

// Whether the process at the other end of a connected local socket runs as this process's
// user.
bool peerIsCurrentUser(int socketFd);

}  // namespace dovra::os
