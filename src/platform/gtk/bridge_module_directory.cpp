/*
 * Finds the bridge module by trying two directories relative to the program's path, the one beside
 * it first. The running program's path comes from the /proc/self/exe link.
 */
#include "platform/gtk/bridge_module_directory.h"

#include <system_error>

namespace dovra::gtk {

const char* const kBridgeModuleInstallDir = DOVRA_BRIDGE_MODULE_INSTALL_DIR;

std::optional<std::filesystem::path> findBridgeModuleDirectory(
    const std::filesystem::path& program) {
  const std::filesystem::path programDirectory = program.parent_path();
  for (const auto& directory : {programDirectory / "web-extensions",
                                (programDirectory / kBridgeModuleInstallDir).lexically_normal()}) {
    // With an error code, a directory that cannot be examined counts as lacking the module instead
    // of throwing.
    std::error_code error;
    if (std::filesystem::is_regular_file(directory / kBridgeModuleFile, error)) return directory;
  }
  return std::nullopt;
}

std::optional<std::filesystem::path> runningBridgeModuleDirectory() {
  std::error_code error;
  auto program = std::filesystem::read_symlink("/proc/self/exe", error);
  if (error) return std::nullopt;
  return findBridgeModuleDirectory(program);
}

}  // namespace dovra::gtk
