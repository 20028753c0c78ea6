/*
 * Checks that descriptors made through the os wrappers do not leak across exec, and that a forked
 * child can close what it inherited. The first test walks one Unix socket exchange in order: bind,
 * listen, an accept with nobody waiting, connect, then a real accept. The fork test carries the
 * bound taken in the parent into the child, which reports back through its exit status alone.
 */
#include "os/posix.h"

#include <fcntl.h>
#include <sys/socket.h>
#include <sys/un.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cerrno>
#include <cstring>
#include <filesystem>
#include <string>

#include <gtest/gtest.h>

namespace dovra {
namespace {

bool closesOnExec(int fd) { return (::fcntl(fd, F_GETFD) & FD_CLOEXEC) != 0; }

TEST(Posix, PipesSocketsAndConnectionsAreMadeCloseOnExec) {
  int ends[2];
  ASSERT_EQ(os::openCloexecPipe(ends), 0);
  EXPECT_TRUE(closesOnExec(ends[0]));
  EXPECT_TRUE(closesOnExec(ends[1]));
  ::close(ends[0]);
  ::close(ends[1]);

  int server = os::cloexecSocket(AF_UNIX, SOCK_STREAM);
  ASSERT_GE(server, 0) << std::strerror(errno);
  EXPECT_TRUE(closesOnExec(server));

  // A listener that is non-blocking, as the single-instance guard's is.
  std::string path = (std::filesystem::temp_directory_path() /
                      ("dovra-posix-test-" + std::to_string(::getpid()) + ".sock"))
                         .string();
  ::unlink(path.c_str());
  sockaddr_un address{};
  address.sun_family = AF_UNIX;
  // Strictly less, so that after the copy below at least one byte of the zeroed sun_path remains
  // as the terminator.
  ASSERT_LT(path.size(), sizeof address.sun_path);
  std::memcpy(address.sun_path, path.data(), path.size());
  const auto* raw = reinterpret_cast<const sockaddr*>(&address);
  ASSERT_EQ(::bind(server, raw, sizeof address), 0) << std::strerror(errno);
  ASSERT_EQ(::listen(server, 1), 0);
  ::fcntl(server, F_SETFL, ::fcntl(server, F_GETFL) | O_NONBLOCK);

  // Nobody has connected yet.
  EXPECT_EQ(os::acceptCloexec(server), -1);
  // Read straight after the accept, since a later call could overwrite errno.
  EXPECT_TRUE(errno == EAGAIN || errno == EWOULDBLOCK) << std::strerror(errno);

  int client = os::cloexecSocket(AF_UNIX, SOCK_STREAM);
  ASSERT_GE(client, 0);
  // The listener's backlog takes this connection before anyone accepts it, so one thread can play
  // both sides.
  ASSERT_EQ(::connect(client, raw, sizeof address), 0) << std::strerror(errno);
  int connection = os::acceptCloexec(server);
  ASSERT_GE(connection, 0) << std::strerror(errno);
  EXPECT_TRUE(closesOnExec(connection));
  // Some systems hand the listener's O_NONBLOCK on to accepted sockets, so the flag is checked
  // separately here.
  EXPECT_EQ(::fcntl(connection, F_GETFL) & O_NONBLOCK, 0) << "the connection is blocking";

  for (int fd : {connection, client, server}) ::close(fd);
  ::unlink(path.c_str());
}

// In a forked child, as the launcher does before exec: the standard streams and the one kept
// descriptor stay; every other is closed, close-on-exec or not.
TEST(Posix, AChildClosesEveryInheritedDescriptorButTheKeptOne) {
  int ends[2];
  ASSERT_EQ(::pipe(ends), 0);
  // Fixed high numbers leave gaps between descriptors, so a close that stopped at the first unused
  // number would miss 200.
  const int kept = ::dup2(ends[1], 90);
  const int other = ::dup2(ends[0], 91);
  const int high = ::dup2(ends[0], 200);
  ASSERT_TRUE(kept == 90 && other == 91 && high == 200);
  int bound = os::descriptorBound();
  auto open = [](int fd) { return ::fcntl(fd, F_GETFD) >= 0; };
  // A test runner may start with a standard stream closed, so the child compares against this
  // state and not against open.
  const bool standard[3] = {open(0), open(1), open(2)};

  pid_t child = ::fork();
  ASSERT_GE(child, 0);
  if (child == 0) {
    os::closeInheritedDescriptors(kept, bound);
    bool right = open(0) == standard[0] && open(1) == standard[1] && open(2) == standard[2] &&
                 open(kept) && !open(ends[0]) && !open(ends[1]) && !open(other) && !open(high);
    ::_exit(right ? 0 : 1);
  }
  int status = 0;
  ASSERT_EQ(::waitpid(child, &status, 0), child);
  EXPECT_TRUE(WIFEXITED(status) && WEXITSTATUS(status) == 0) << status;
  for (int fd : {ends[0], ends[1], kept, other, high}) ::close(fd);
}

TEST(Posix, ABoundCoversEveryOpenDescriptor) {
  int fd = ::dup(0);
  ASSERT_GE(fd, 0);
  // The bound is exclusive: with descriptor 7 open it must be at least 8.
  EXPECT_GT(os::descriptorBound(), fd);
  ::close(fd);
}

}  // namespace
}  // namespace dovra
