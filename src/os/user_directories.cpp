/*
 * Works out the user's folders from environment lookups and the user database, and builds
 * application folders from them. `userDirectories` must settle the home directory first, because
 * the base directories are derived from it. The results are plain strings: nothing here creates a
 * folder or checks that one exists.
 */
#include "os/user_directories.h"

#include <pwd.h>
#include <unistd.h>

#include <cstdlib>
#include <string_view>
#include <utility>
#include <vector>

namespace dovra {
namespace {

std::optional<std::string> absolute(std::optional<std::string> path) {
  if (path && path->starts_with('/')) return path;
  return std::nullopt;
}

std::string joined(std::string_view base, std::string_view name) {
  std::string path(base);
  path += '/';
  path += name;
  return path;
}

}  // namespace

std::optional<std::string> processEnvironment(const char* name) {
  const char* value = std::getenv(name);
  // A variable set to an empty string counts as unset, so callers have one absent case to handle.
  if (!value || !*value) return std::nullopt;
  return std::string(value);
}

std::string accountHomeDirectory() {
  std::vector<char> buffer(16384);
  passwd entry{};
  passwd* found = nullptr;
  if (getpwuid_r(getuid(), &entry, buffer.data(), buffer.size(), &found) != 0 || !found ||
      !found->pw_dir)
    return {};
  // `pw_dir` points into `buffer`, so the text must be copied into the returned string before
  // `buffer` is destroyed.
  return found->pw_dir;
}

std::optional<UserDirectories> userDirectories(const EnvironmentLookup& environment,
                                               const std::function<std::string()>& accountHome) {
  auto home = absolute(environment("HOME"));
  if (!home) {
    std::string account = accountHome();
    // The account's home passes the same test as $HOME: a relative or empty one is dropped, and
    // the function then gives nothing.
    if (account.starts_with('/')) home = std::move(account);
  }
  if (!home) return std::nullopt;
  auto base = os::baseDirectories(*home, environment);
  return UserDirectories{*home, std::move(base.config), std::move(base.data),
                         std::move(base.cache)};
}

std::optional<std::string> userDirsEntry(std::string_view fileText, std::string_view key,
                                         std::string_view home) {
  std::string prefix = "XDG_" + std::string(key) + "_DIR=\"";
  std::optional<std::string> found;
  while (!fileText.empty()) {
    auto end = fileText.find('\n');
    std::string_view line = fileText.substr(0, end);
    // A last line without a newline is still read: `end` is npos, `substr` takes the whole rest,
    // and the emptied view ends the loop.
    fileText = end == std::string_view::npos ? std::string_view{} : fileText.substr(end + 1);
    if (!line.starts_with(prefix) || !line.ends_with('"')) continue;
    // For key DOWNLOAD the prefix has 18 characters, so the 34-character line
    // XDG_DOWNLOAD_DIR="$HOME/Downloads" leaves 34 - 18 - 1 = 15, the text between the quotes.
    std::string_view value = line.substr(prefix.size(), line.size() - prefix.size() - 1);
    std::string folder;
    if (value == "$HOME" || value.starts_with("$HOME/")) {
      // 5 is the length of "$HOME", so the slash stays: with home /home/a, "$HOME/Downloads"
      // becomes "/home/a/Downloads". Text such as "$HOMEWORK/x" takes the other branch and is then
      // dropped as not absolute.
      folder = std::string(home) + std::string(value.substr(5));
    } else {
      folder = std::string(value);
    }
    // The file's own format has no other escapes; a folder written any other way is not
    // one this program could place files in safely.
    if (!folder.starts_with('/') || folder.find('\\') != std::string::npos) continue;
    found = std::move(folder);  // the last line wins, as with a shell sourcing the file
  }
  return found;
}

std::string downloadsDirectory(const UserDirectories& directories,
                               const EnvironmentLookup& environment) {
  return os::downloadsDirectory(directories.home, directories.config, environment);
}

std::string UserDirectories::appConfig(std::string_view identifier) const {
  return joined(config, identifier);
}
std::string UserDirectories::appData(std::string_view identifier) const {
  return joined(data, identifier);
}
std::string UserDirectories::appCache(std::string_view identifier) const {
  return joined(cache, identifier);
}
std::string UserDirectories::appLog(std::string_view identifier) const {
  return os::logDirectory(appData(identifier), home, identifier);
}

}  // namespace dovra
