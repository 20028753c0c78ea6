// Which device directories count as a graphics processor to composite pages on.
#include <gtest/gtest.h>

#include <glib.h>

#include <fstream>
#include <string>
#include <vector>

#include "kit/temp_dir.h"
#include "platform/gtk/graphics_device.h"

namespace dovra::gtk {
namespace {

TEST(GraphicsDevice, ARenderNodeOrNvidiasDeviceIsOneAndNothingElseIs) {
  struct Case {
    const char* what;
    std::vector<std::string> nodes;  // files made under the device directory
    bool expected;
  };
  const Case cases[] = {
      {"no devices at all", {}, false},
      {"a render node", {"dri/renderD128"}, true},
      {"a second GPU's render node only", {"dri/renderD129"}, true},
      {"a display-only card (no render node)", {"dri/card0", "dri/by-path"}, false},
      {"NVIDIA's driver without its DRM module", {"nvidia0", "nvidiactl"}, true},
      {"only NVIDIA's control node", {"nvidiactl"}, false},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.what);
    test::TempDir dev;
    for (const auto& node : c.nodes) {
      auto path = dev.path() / node;
      std::filesystem::create_directories(path.parent_path());
      std::ofstream(path).put('\0');
    }
    EXPECT_EQ(hasGraphicsDevice(dev.path()), c.expected);
  }
  EXPECT_FALSE(hasGraphicsDevice("/nonexistent/devices"));
}

// A switch is set only while its guard lives, and a user's own value for the variable, either
// way, is neither overridden nor removed.
TEST(GraphicsDevice, ASwitchHoldsOnlyWhileItsGuardLivesAndTheUsersChoiceStands) {
  constexpr EnvironmentSwitch feature{"DOVRA_TEST_FEATURE_OFF", "1"};
  struct Case {
    const char* what;
    const char* before;  // the variable when the guard is made (nullptr: unset)
    bool on;
    const char* during;
  };
  const Case cases[] = {
      {"no graphics device, nothing chosen", nullptr, true, "1"},
      {"a graphics device", nullptr, false, nullptr},
      {"the user asked for the feature", "0", true, "0"},
      {"the user switched it off already", "1", true, "1"},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.what);
    if (c.before)
      g_setenv(feature.variable, c.before, TRUE);
    else
      g_unsetenv(feature.variable);
    {
      SwitchWhileAlive guard(feature, c.on);
      EXPECT_STREQ(g_getenv(feature.variable), c.during);
    }
    EXPECT_STREQ(g_getenv(feature.variable), c.before);
  }
  g_unsetenv(feature.variable);
}

}  // namespace
}  // namespace dovra::gtk
