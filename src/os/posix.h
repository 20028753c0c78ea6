// The system calls whose form differs between Linux and macOS, one name each; the build
// picks the implementation (os/linux/posix.cpp or os/macos/posix.cpp).
#pragma once

namespace dovra::os {

// Every descriptor the program creates closes on exec, so that a program started later never
// holds it. Linux creates each one close-on-exec atomically (pipe2, SOCK_CLOEXEC, accept4):
// no other thread can fork and exec between its creation and the flag. macOS has none of
// these calls, so there the flag is set right after creation, the best that system offers.
// (Files: `open` with O_CLOEXEC, which both systems have.)

// A pipe whose two ends close on exec. 0 on success, -1 with errno set.
int openCloexecPipe(int ends[2]);

// `socket(domain, type, 0)`, close-on-exec. The descriptor, or -1 with errno set.
int cloexecSocket(int domain, int type);

// `accept(listeningFd, nullptr, nullptr)`, close-on-exec. The new connection is blocking on
// both systems (macOS would otherwise hand down the listener's O_NONBLOCK). The descriptor,
// or -1 with errno set.
int acceptCloexec(int listeningFd);

// For a child between fork and exec (async-signal-safe only): closes every descriptor above
// 2 except `keep` (-1 for none), so that the program it execs inherits nothing else, not even
// descriptors that libraries made without close-on-exec. `bound` is what
// `descriptorBound()` returned in the parent before the fork: on a system that cannot close
// a range of descriptors at once, descriptors below it are closed one by one.
void closeInheritedDescriptors(int keep, int bound);
int descriptorBound();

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
