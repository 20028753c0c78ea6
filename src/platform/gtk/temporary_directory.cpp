/*
 * Owns a directory on disk through its path alone: an empty path_ means nothing is owned, so a
 * moved-from object's destructor deletes nothing.
 */
#include "platform/gtk/temporary_directory.h"

#include <glib.h>
#include <glib/gstdio.h>

#include <utility>

#include "platform/gtk/glib_ptr.h"

namespace dovra::gtk {

Result<TemporaryDirectory> TemporaryDirectory::make(const char* nameTemplate) {
  GErrorPtr error;
  gchar* path = g_dir_make_tmp(nameTemplate, GErrorOut(error));
  if (!path) return fail(std::string("cannot make a temporary directory: ") + error->message);
  return TemporaryDirectory(takeString(path));
}

TemporaryDirectory::TemporaryDirectory(TemporaryDirectory&& other) noexcept
    : path_(std::exchange(other.path_, {})) {}

TemporaryDirectory& TemporaryDirectory::operator=(TemporaryDirectory&& other) noexcept {
  // Moving onto itself would otherwise delete the directory and lose its path.
  if (this != &other) {
    remove();
    path_ = std::exchange(other.path_, {});
  }
  return *this;
}

TemporaryDirectory::~TemporaryDirectory() { remove(); }

void TemporaryDirectory::remove() {
  if (path_.empty()) return;
  if (GDir* directory = g_dir_open(path_.c_str(), 0, nullptr)) {
    while (const gchar* name = g_dir_read_name(directory)) {
      g_unlink(takeString(g_build_filename(path_.c_str(), name, nullptr)).c_str());
    }
    g_dir_close(directory);
  }
  // Fails if an entry could not be unlinked; the directory then stays on disk unreported, and
  // path_ is cleared all the same.
  g_rmdir(path_.c_str());
  path_.clear();
}

}  // namespace dovra::gtk
