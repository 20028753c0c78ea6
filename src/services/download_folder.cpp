/*
 * Reserves a download's place on disk by creating the file itself, empty, before any data arrives.
 * The folder path is made first, then the cleaned name and its numbered variants are tried in turn
 * until one can be created. The file left behind is the reservation.
 */
#include "services/download_folder.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <cstring>

#include "services/download_names.h"

namespace dovra {
namespace {

// Past this many files of one name the folder is not worth searching further.
constexpr unsigned kMostNumberedNames = 10000;

std::string describe(const std::string& what, int error) {
  return what + ": " + std::strerror(error);
}

Status makeFolders(const std::string& folder) {
  // Searching from 1 skips the root slash: "/home/u/Downloads" gives "/home", "/home/u", then the
  // whole path, where `slash` is npos and the loop ends.
  for (size_t slash = folder.find('/', 1);; slash = folder.find('/', slash + 1)) {
    std::string prefix = folder.substr(0, slash);
    if (::mkdir(prefix.c_str(), 0777) != 0 && errno != EEXIST)
      return fail(describe("cannot make the folder " + prefix, errno));
    if (slash == std::string::npos) return {};
  }
}

}  // namespace

Result<std::string> reserveDownloadFile(const std::string& folder, std::string_view suggestedName) {
  if (!folder.starts_with('/')) return fail("the Downloads folder is not an absolute path");
  if (auto made = makeFolders(folder); !made) return fail(made.error());
  const std::string name = safeDownloadName(suggestedName);
  const std::string base = folder.ends_with('/') ? folder : folder + "/";
  // Number 0 is the plain name and 9999 the last one tried.
  for (unsigned number = 0; number < kMostNumberedNames; ++number) {
    std::string path = base + numberedName(name, number);
    int fd = ::open(path.c_str(), O_WRONLY | O_CREAT | O_EXCL | O_NOFOLLOW | O_CLOEXEC, 0666);
    if (fd >= 0) {
      ::close(fd);
      return path;
    }
    // Only a taken name is worth another number; other errors end the search at once.
    if (errno != EEXIST) return fail(describe("cannot create " + path, errno));
  }
  return fail("too many files named like " + name + " in " + folder);
}

}  // namespace dovra
