// A private directory (mode 0700) made under the temporary directory ($TMPDIR, else /tmp):
// removed, with the files and sockets in it, when it goes. Subdirectories are not removed.
#pragma once

#include <string>

#include "support/result.h"

namespace dovra::gtk {

class TemporaryDirectory {
 public:
  // `nameTemplate` ends in "XXXXXX", which is replaced to make the name unique.
  static Result<TemporaryDirectory> make(const char* nameTemplate);

  TemporaryDirectory(TemporaryDirectory&& other) noexcept;
  TemporaryDirectory& operator=(TemporaryDirectory&& other) noexcept;
  TemporaryDirectory(const TemporaryDirectory&) = delete;
  TemporaryDirectory& operator=(const TemporaryDirectory&) = delete;
  ~TemporaryDirectory();

  const std::string& path() const { return path_; }

 private:
  explicit TemporaryDirectory(std::string path) : path_(std::move(path)) {}
  void remove();

  std::string path_;  // "" once moved from or removed
};

}  // namespace dovra::gtk
