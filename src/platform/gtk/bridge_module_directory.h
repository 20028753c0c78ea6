// Where the bridge's web-process module is, found from where the running program is.
#pragma once

#include <filesystem>
#include <optional>

namespace dovra::gtk {

// The module's file name; WebKit loads every module of the directory it is given.
inline constexpr const char* kBridgeModuleFile = "libdovra-bridge.so";

// The installed module's directory relative to the installed program's directory (such as
// "../lib/dovra/web-extensions"), so an installed tree may be moved as a whole.
extern const char* const kBridgeModuleInstallDir;

// The directory holding the module for the program at `program`: beside it in a build tree
// ("web-extensions"), or kBridgeModuleInstallDir from it once installed. None when neither
// holds the module.
std::optional<std::filesystem::path> findBridgeModuleDirectory(
    const std::filesystem::path& program);

// The module directory of the running program (found from its own location, which no
// outside input names), or none.
std::optional<std::filesystem::path> runningBridgeModuleDirectory();

}  // namespace dovra::gtk
