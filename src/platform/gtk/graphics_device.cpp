#include "platform/gtk/graphics_device.h"

#include <glib.h>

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

// GLib's worker threads may be running when a switch is set. That is safe enough here: nothing
// else in this process sets variables, so glibc's first setenv copies the environment into a
// new array and leaves the old one in place, and unsetenv only moves entries; a reader on
// another thread can at worst miss one variable for that instant.
SwitchWhileAlive::SwitchWhileAlive(EnvironmentSwitch which, bool on) : variable_(which.variable) {
  if (!on || g_getenv(variable_)) return;
  set_ = g_setenv(variable_, which.value, FALSE);
}

SwitchWhileAlive::~SwitchWhileAlive() {
  if (set_) g_unsetenv(variable_);
}

}  // namespace dovra::gtk
