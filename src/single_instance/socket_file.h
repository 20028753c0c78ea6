// The single-instance socket as a file: binding it so that only this user can ever reach
// it, and knowing it again at exit.
#pragma once

#include <sys/types.h>

#include <optional>
#include <string>

#include "support/result.h"

namespace dovra {

// The text of an OS error: "<description> (os error <code>)".
std::string osError(int code);

// Which file a path names: equal identities mean the same file, not just the same name.
struct FileIdentity {
  dev_t device = 0;
  ino_t inode = 0;
  bool operator==(const FileIdentity&) const = default;
};
std::optional<FileIdentity> identityOf(const std::string& path);

// Connects the Unix-domain socket `fd` to the socket at `path`, again when interrupted;
// 0 on success, else the errno of the failure (ENAMETOOLONG for a path no address holds).
int connectToSocket(int fd, const std::string& path);

// Binds the Unix-domain socket `fd` at `path`, a path where no file exists, and listens on
// it, with mode 0600 from the moment the path names it, and listening from that moment too
// (a launch that finds the file never finds it refusing). The process umask is left alone
// (other threads may be creating files): the socket is bound inside a fresh private
// directory beside `path`, given its mode and made to listen there, then moved into place.
// Fails with EEXIST if a file has appeared at `path`; the private directory is removed in
// every case. Returns the bound file's identity.
Result<FileIdentity> listenOwnerOnly(int fd, const std::string& path);

}  // namespace dovra
