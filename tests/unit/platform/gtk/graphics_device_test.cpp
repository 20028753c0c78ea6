// Which device directories count as a graphics processor to composite pages on.
#include <gtest/gtest.h>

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

}  // namespace
}  // namespace dovra::gtk
