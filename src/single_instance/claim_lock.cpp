#include "single_instance/claim_lock.h"

#include <fcntl.h>
#include <sys/file.h>
#include <sys/stat.h>

#include <algorithm>
#include <cerrno>
#include <chrono>
#include <thread>

namespace dovra {

namespace {

constexpr auto kLongestWait = std::chrono::seconds(5);

// Whether the file is one this user owns and only this user may write: a lock file another
// user placed (or made writable to others) could be held by them for ever.
bool isOwnPrivateFile(int fd) {
  struct stat info {};
  return ::fstat(fd, &info) == 0 && S_ISREG(info.st_mode) && info.st_uid == ::geteuid() &&
         (info.st_mode & 022) == 0;
}

}  // namespace

ClaimLock ClaimLock::acquire(const std::string& socketPath) {
  ClaimLock lock;
  std::string path = socketPath + ".lock";
  UniqueFd file(::open(path.c_str(), O_RDWR | O_CREAT | O_CLOEXEC | O_NOFOLLOW, 0600));
  if (!file || !isOwnPrivateFile(file.get())) return lock;

  // flock has no timeout of its own: poll, with short sleeps first, since the lock is
  // usually held only for the few system calls of another launch's claim.
  auto deadline = std::chrono::steady_clock::now() + kLongestWait;
  auto pause = std::chrono::microseconds(200);
  for (;;) {
    if (::flock(file.get(), LOCK_EX | LOCK_NB) == 0) break;
    if (errno != EWOULDBLOCK && errno != EINTR) return lock;
    if (std::chrono::steady_clock::now() >= deadline) return lock;
    std::this_thread::sleep_for(pause);
    pause = std::min<std::chrono::microseconds>(pause * 2, std::chrono::milliseconds(20));
  }
  lock.file_ = std::move(file);
  return lock;
}

}  // namespace dovra
