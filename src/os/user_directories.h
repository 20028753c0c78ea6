// Where the user's files and this application's own folders live, by the platform's
// convention, in one place for every caller (the path commands, the opener's scope
// variables): on Linux the XDG base directories ($XDG_CONFIG_HOME, $XDG_DATA_HOME,
// $XDG_CACHE_HOME, each only when set to an absolute path, else its default under the home
// directory), the same folders GLib and WebKit use; on macOS ~/Library.
#pragma once

#include <functional>
#include <optional>
#include <string>
#include <string_view>

#include "os/conventions.h"

namespace dovra {

std::optional<std::string> processEnvironment(const char* name);

// The home directory the user database gives this process's user ("" when none).
std::string accountHomeDirectory();

struct UserDirectories {
  std::string home;
  std::string config;  // the folders applications keep their own folder in
  std::string data;
  std::string cache;

  std::string appConfig(std::string_view identifier) const;
  std::string appData(std::string_view identifier) const;
  std::string appCache(std::string_view identifier) const;
  std::string appLog(std::string_view identifier) const;
};

// The folder one `XDG_<key>_DIR="..."` line of an xdg-user-dirs file (user-dirs.dirs) names,
// with a leading $HOME replaced by `home`; nothing when no line names an absolute one.
std::optional<std::string> userDirsEntry(std::string_view fileText, std::string_view key,
                                         std::string_view home);

// The user's Downloads folder (see os::downloadsDirectory).
std::string downloadsDirectory(const UserDirectories& directories,
                               const EnvironmentLookup& environment = processEnvironment);

// The home directory is $HOME when that is absolute, else the one `accountHome` gives (asked
// only then: it reads the user database); nothing when neither gives one.
std::optional<UserDirectories> userDirectories(
    const EnvironmentLookup& environment = processEnvironment,
    const std::function<std::string()>& accountHome = accountHomeDirectory);

}  // namespace dovra
