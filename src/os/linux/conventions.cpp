// Linux: links arrive as launch arguments, the package is a .deb, xdg-open opens things, and
// the user's folders follow the XDG base directory specification.
#include "os/conventions.h"

#include <fstream>
#include <sstream>

#include "os/user_directories.h"

namespace dovra::os {
namespace {

// An XDG variable counts only when it holds an absolute path.
std::string xdgOr(const EnvironmentLookup& environment, const char* name, std::string fallback) {
  auto value = environment(name);
  if (value && value->starts_with('/')) return std::move(*value);
  return fallback;
}

}  // namespace

LinkArrival linkArrival() { return LinkArrival::LaunchArguments; }

std::string_view bundleType() { return "deb"; }

OpenPrograms openPrograms() { return {"xdg-open", std::nullopt}; }

BaseDirectories baseDirectories(const std::string& home, const EnvironmentLookup& environment) {
  return {xdgOr(environment, "XDG_CONFIG_HOME", home + "/.config"),
          xdgOr(environment, "XDG_DATA_HOME", home + "/.local/share"),
          xdgOr(environment, "XDG_CACHE_HOME", home + "/.cache")};
}

std::string_view videosFolderName() { return "Videos"; }

std::string downloadsDirectory(const std::string& home, const std::string& config,
                               const EnvironmentLookup& environment) {
  auto variable = environment("XDG_DOWNLOAD_DIR");
  if (variable && variable->starts_with('/')) return std::move(*variable);
  std::ifstream file(config + "/user-dirs.dirs");
  if (file) {
    std::stringstream text;
    text << file.rdbuf();
    if (auto folder = userDirsEntry(text.str(), "DOWNLOAD", home)) return std::move(*folder);
  }
  return home + "/Downloads";
}

std::string logDirectory(const std::string& appDataFolder, const std::string&, std::string_view) {
  return appDataFolder + "/logs";
}

}  // namespace dovra::os
