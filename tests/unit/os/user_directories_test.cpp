// The user's directories from the environment: the XDG base directories on Linux.
#include <gtest/gtest.h>

#include <map>

#include "os/user_directories.h"

namespace dovra {
namespace {

EnvironmentLookup environmentOf(std::map<std::string, std::string> variables) {
  return [variables = std::move(variables)](const char* name) -> std::optional<std::string> {
    auto it = variables.find(name);
    if (it == variables.end() || it->second.empty()) return std::nullopt;
    return it->second;
  };
}

struct DirectoriesCase {
  const char* what;
  std::map<std::string, std::string> environment;
  std::string accountHome;
  std::optional<UserDirectories> expected;
};

TEST(UserDirectories, FollowTheXdgBaseDirectoriesWhenTheyAreAbsolute) {
  const std::vector<DirectoriesCase> cases = {
      {"the defaults",
       {{"HOME", "/home/me"}},
       "/home/account",
       UserDirectories{"/home/me", "/home/me/.config", "/home/me/.local/share", "/home/me/.cache"}},
      {"every base directory set",
       {{"HOME", "/home/me"},
        {"XDG_CONFIG_HOME", "/c"},
        {"XDG_DATA_HOME", "/d"},
        {"XDG_CACHE_HOME", "/k"}},
       "",
       UserDirectories{"/home/me", "/c", "/d", "/k"}},
      {"relative and empty values are ignored",
       {{"HOME", "/home/me"}, {"XDG_CONFIG_HOME", "conf"}, {"XDG_DATA_HOME", ""}},
       "",
       UserDirectories{"/home/me", "/home/me/.config", "/home/me/.local/share", "/home/me/.cache"}},
      {"no $HOME: the account's home",
       {{"XDG_DATA_HOME", "/d"}},
       "/home/account",
       UserDirectories{"/home/account", "/home/account/.config", "/d", "/home/account/.cache"}},
      {"a relative $HOME: the account's home",
       {{"HOME", "me"}},
       "/home/account",
       UserDirectories{"/home/account", "/home/account/.config", "/home/account/.local/share",
                       "/home/account/.cache"}},
      {"no home at all", {{"XDG_DATA_HOME", "/d"}}, "", std::nullopt},
  };
  for (const auto& c : cases) {
    auto got = userDirectories(environmentOf(c.environment), [&c] { return c.accountHome; });
    ASSERT_EQ(got.has_value(), c.expected.has_value()) << c.what;
    if (!got) continue;
    EXPECT_EQ(got->home, c.expected->home) << c.what;
    EXPECT_EQ(got->config, c.expected->config) << c.what;
    EXPECT_EQ(got->data, c.expected->data) << c.what;
    EXPECT_EQ(got->cache, c.expected->cache) << c.what;
  }
}

TEST(UserDirectories, NameTheApplicationsOwnFoldersInsideThem) {
  UserDirectories user{"/home/me", "/c", "/d", "/k"};
  EXPECT_EQ(user.appConfig("io.app"), "/c/io.app");
  EXPECT_EQ(user.appData("io.app"), "/d/io.app");
  EXPECT_EQ(user.appCache("io.app"), "/k/io.app");
  EXPECT_EQ(user.appLog("io.app"), "/d/io.app/logs");
}

}  // namespace
}  // namespace dovra
