// macOS: links arrive as the system's open-URL events, the package is an .app bundle,
// /usr/bin/open opens things, and the user's folders live in ~/Library.
#include "os/conventions.h"

namespace dovra::os {

LinkArrival linkArrival() { return LinkArrival::OpenEvents; }

std::string_view bundleType() { return "app"; }

OpenPrograms openPrograms() { return {"/usr/bin/open", "/usr/bin/open"}; }

BaseDirectories baseDirectories(const std::string& home, const EnvironmentLookup&) {
  std::string support = home + "/Library/Application Support";
  return {support, support, home + "/Library/Caches"};
}

std::string_view videosFolderName() { return "Movies"; }

std::string downloadsDirectory(const std::string& home, const std::string&,
                               const EnvironmentLookup&) {
  return home + "/Downloads";
}

std::string logDirectory(const std::string&, const std::string& home, std::string_view identifier) {
  std::string path = home + "/Library/Logs/";
  path += identifier;
  return path;
}

}  // namespace dovra::os
