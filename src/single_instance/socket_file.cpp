/*
 * Puts a listening Unix-domain socket at a path without ever exposing it there with wider
 * permissions, and connects to such a socket. `listenOwnerOnly` binds inside a fresh private
 * directory, restricts the mode, starts listening and only then renames the socket into place, so
 * whoever finds it at the path can already connect.
 */
#include "single_instance/socket_file.h"

#include <sys/socket.h>
#include <sys/stat.h>
#include <sys/un.h>
#include <unistd.h>

#include <cerrno>
#include <cstdlib>
#include <cstring>
#include <system_error>
#include <vector>

namespace dovra {

namespace {

Result<sockaddr_un> socketAddress(const std::string& path) {
  sockaddr_un address{};
  address.sun_family = AF_UNIX;
  // The size must stay below the array's, leaving one byte of the zeroed struct as terminator:
  // with 108 bytes on Linux, 107 is the longest path.
  if (path.empty() || path.size() >= sizeof address.sun_path) return fail(osError(ENAMETOOLONG));
  std::memcpy(address.sun_path, path.data(), path.size());
  return address;
}

// "/tmp/a.sock" gives "/tmp", "/a" gives "/" and "a" gives ".".
std::string directoryOf(const std::string& path) {
  auto slash = path.rfind('/');
  if (slash == std::string::npos) return ".";
  return slash == 0 ? "/" : path.substr(0, slash);
}

// A directory only this user can enter, removed (with what is left in it) when this goes.
class PrivateDirectory {
 public:
  // Created beside the target so that the later rename stays within one file system.
  explicit PrivateDirectory(const std::string& besidePath) {
    std::string pattern = directoryOf(besidePath) + "/.dovra-si-XXXXXX";
    std::vector<char> buffer(pattern.begin(), pattern.end());
    buffer.push_back('\0');
    if (::mkdtemp(buffer.data()) != nullptr) path_ = buffer.data();  // mode 0700
  }
  // After a successful rename the entry has moved away, so the unlink finds nothing and only the
  // empty directory is removed.
  ~PrivateDirectory() {
    if (path_.empty()) return;
    ::unlink(entry().c_str());
    ::rmdir(path_.c_str());
  }
  PrivateDirectory(const PrivateDirectory&) = delete;
  PrivateDirectory& operator=(const PrivateDirectory&) = delete;

  bool created() const { return !path_.empty(); }
  std::string entry() const { return path_ + "/s"; }

 private:
  std::string path_;
};

}  // namespace

int connectToSocket(int fd, const std::string& path) {
  auto address = socketAddress(path);
  if (!address) return ENAMETOOLONG;
  for (;;) {
    if (::connect(fd, reinterpret_cast<const sockaddr*>(&*address), sizeof *address) == 0) return 0;
    if (errno != EINTR) return errno;
  }
}

std::string osError(int code) {
  return std::system_category().message(code) + " (os error " + std::to_string(code) + ")";
}

std::optional<FileIdentity> identityOf(const std::string& path) {
  struct stat info {};
  if (::lstat(path.c_str(), &info) != 0) return std::nullopt;
  return FileIdentity{info.st_dev, info.st_ino};
}

Result<FileIdentity> listenOwnerOnly(int fd, const std::string& path) {
  // The final path is checked first because bind sees only the staging path, while later launches
  // must fit this one into an address.
  if (auto address = socketAddress(path); !address) return fail(address.error());
  PrivateDirectory directory(path);
  if (!directory.created()) return fail(osError(errno));
  std::string staging = directory.entry();
  auto address = socketAddress(staging);
  if (!address) return fail(address.error());
  if (::bind(fd, reinterpret_cast<const sockaddr*>(&*address), sizeof *address) != 0)
    return fail(osError(errno));
  if (::chmod(staging.c_str(), 0600) != 0) return fail(osError(errno));
  if (::listen(fd, SOMAXCONN) != 0) return fail(osError(errno));
  // rename would replace a file that appeared meanwhile; binding at the path would not.
  if (identityOf(path)) return fail(osError(EEXIST));
  if (::rename(staging.c_str(), path.c_str()) != 0) return fail(osError(errno));
  // Renaming keeps the inode, so this identifies the very file that was bound, for comparison
  // before it is removed at exit.
  auto identity = identityOf(path);
  if (!identity) return fail(osError(errno));
  return *identity;
}

}  // namespace dovra
