// Finding the bridge's web-process module from where the program is, in a build tree and in
// an installed tree laid out as `cmake --install` and the Debian package lay it out.
#include <gtest/gtest.h>

#include <fstream>
#include <random>
#include <string>

#include "platform/gtk/bridge_module_directory.h"

namespace dovra::gtk {
namespace {

namespace fs = std::filesystem;

class BridgeModuleDirectory : public ::testing::Test {
 protected:
  void SetUp() override {
    root_ =
        fs::temp_directory_path() / ("dovra-module-test-" + std::to_string(std::random_device{}()));
    fs::create_directories(root_);
  }
  void TearDown() override { fs::remove_all(root_); }

  static void touch(const fs::path& file) {
    fs::create_directories(file.parent_path());
    std::ofstream(file) << "x";
  }

  fs::path root_;
};

TEST_F(BridgeModuleDirectory, IsRelativeToTheProgram) {
  EXPECT_TRUE(fs::path(kBridgeModuleInstallDir).is_relative()) << kBridgeModuleInstallDir;
}

TEST_F(BridgeModuleDirectory, FindsTheModuleBesideTheProgramInABuildTree) {
  touch(root_ / "build" / "dovra");
  touch(root_ / "build" / "web-extensions" / kBridgeModuleFile);
  EXPECT_EQ(findBridgeModuleDirectory(root_ / "build" / "dovra"),
            root_ / "build" / "web-extensions");
}

TEST_F(BridgeModuleDirectory, FindsTheInstalledModuleWhereverTheTreeIsInstalled) {
  for (const char* prefix : {"usr", "opt/dovra", "usr/local"}) {
    const fs::path bin = root_ / prefix / "bin";
    touch(bin / "dovra");
    const fs::path installed = (bin / kBridgeModuleInstallDir).lexically_normal();
    touch(installed / kBridgeModuleFile);
    // The library directory is under the prefix, as the package installs it.
    EXPECT_EQ(*installed.lexically_relative(root_ / prefix).begin(), "lib") << installed;
    EXPECT_EQ(findBridgeModuleDirectory(bin / "dovra"), installed) << prefix;
  }
}

TEST_F(BridgeModuleDirectory, PrefersTheBuildTreesModule) {
  const fs::path bin = root_ / "usr" / "bin";
  touch(bin / "dovra");
  touch(bin / "web-extensions" / kBridgeModuleFile);
  touch((bin / kBridgeModuleInstallDir).lexically_normal() / kBridgeModuleFile);
  EXPECT_EQ(findBridgeModuleDirectory(bin / "dovra"), bin / "web-extensions");
}

TEST_F(BridgeModuleDirectory, FindsNothingWithoutTheModule) {
  const fs::path bin = root_ / "usr" / "bin";
  touch(bin / "dovra");
  EXPECT_EQ(findBridgeModuleDirectory(bin / "dovra"), std::nullopt);
  // A directory of the module's name is not the module.
  fs::create_directories(bin / "web-extensions" / kBridgeModuleFile);
  EXPECT_EQ(findBridgeModuleDirectory(bin / "dovra"), std::nullopt);
}

}  // namespace
}  // namespace dovra::gtk
