#include "platform/gtk/graphics_device.h"

#include <string>
#include <system_error>

namespace dovra::gtk {

bool hasGraphicsDevice(const std::filesystem::path& devices) {
  std::error_code error;
  if (std::filesystem::exists(devices / "nvidia0", error)) return true;
  std::filesystem::directory_iterator entries(devices / "dri", error);
  if (error) return false;
  for (const auto& entry : entries) {
    if (entry.path().filename().string().starts_with("renderD")) return true;
  }
  return false;
}

}  // namespace dovra::gtk
