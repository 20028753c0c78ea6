// What differs between the desktops dovra runs on, in one place. Every answer comes from
// the one implementation directory the build picks for the target (os/linux/ or
// os/macos/); the code above never asks which system it runs on.
#pragma once

#include <functional>
#include <optional>
#include <string>
#include <string_view>

namespace dovra {

// A variable of the environment, or nothing when it is unset or empty.
using EnvironmentLookup = std::function<std::optional<std::string>(const char* name)>;

}  // namespace dovra

namespace dovra::os {

// How links (a deep link, a sign-in return) reach the application: as command-line
// arguments of a new launch (Linux, by the desktop entry's scheme handler), or as the
// system's open-URL events to the running application (macOS).
enum class LinkArrival { LaunchArguments, OpenEvents };
LinkArrival linkArrival();

// The packaging format this build is made for: "deb" or "app".
std::string_view bundleType();

// The programs that open a URL or a file the way the desktop would: the default one, and
// the one that opens it with a named application (none where the desktop has no such tool).
struct OpenPrograms {
  std::string open;
  std::optional<std::string> openWith;
};
OpenPrograms openPrograms();

// The base folders applications keep their own folder in, under the home directory `home`:
// on Linux the XDG base directories (each variable only when set to an absolute path), on
// macOS ~/Library.
struct BaseDirectories {
  std::string config;
  std::string data;
  std::string cache;
};
BaseDirectories baseDirectories(const std::string& home, const EnvironmentLookup& environment);

// The user's folder of films: ~/Videos on Linux, ~/Movies on macOS.
std::string_view videosFolderName();

// The user's Downloads folder, given the home directory and the base config folder: on
// Linux $XDG_DOWNLOAD_DIR when absolute, else the folder xdg-user-dirs records in
// <config>/user-dirs.dirs, else ~/Downloads; on macOS ~/Downloads.
std::string downloadsDirectory(const std::string& home, const std::string& config,
                               const EnvironmentLookup& environment);

// Where the application `identifier` writes its logs, given its data folder and the home
// directory.
std::string logDirectory(const std::string& appDataFolder, const std::string& home,
                         std::string_view identifier);

}  // namespace dovra::os
