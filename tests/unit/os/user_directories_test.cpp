// The user's directories from the environment: the XDG base directories on Linux.
#include <gtest/gtest.h>

#include <stdlib.h>

#include <filesystem>
#include <fstream>
#include <map>

#include "os/user_directories.h"

namespace dovra {
namespace {

// Builds a lookup that owns its map, so it stays usable after the argument is gone. A variable set
// to an empty string reads as unset: with XDG_DATA_HOME mapped to "", the lookup returns nullopt,
// just as for a name that is not in the map.
EnvironmentLookup environmentOf(std::map<std::string, std::string> variables) {
  return [variables = std::move(variables)](const char* name) -> std::optional<std::string> {
    auto it = variables.find(name);
    if (it == variables.end() || it->second.empty()) return std::nullopt;
    return it->second;
  };
}

// One environment with the directories it must give. An expected nullopt means that neither $HOME
// nor the account supplies a home, in which case even an absolute XDG_DATA_HOME yields no result.
struct DirectoriesCase {
  const char* what;
  std::map<std::string, std::string> environment;
  // What the account lookup returns when $HOME is missing or relative; empty stands for an account
  // without a home.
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
    // Has to stop the test on a mismatch, because the comparisons below dereference both optionals
    // after checking only one of them.
    ASSERT_EQ(got.has_value(), c.expected.has_value()) << c.what;
    if (!got) continue;
    EXPECT_EQ(got->home, c.expected->home) << c.what;
    EXPECT_EQ(got->config, c.expected->config) << c.what;
    EXPECT_EQ(got->data, c.expected->data) << c.what;
    EXPECT_EQ(got->cache, c.expected->cache) << c.what;
  }
}

// Logs go below the application's data folder and not its cache: with data at /d, "io.app" logs to
// /d/io.app/logs.
TEST(UserDirectories, NameTheApplicationsOwnFoldersInsideThem) {
  UserDirectories user{"/home/me", "/c", "/d", "/k"};
  EXPECT_EQ(user.appConfig("io.app"), "/c/io.app");
  EXPECT_EQ(user.appData("io.app"), "/d/io.app");
  EXPECT_EQ(user.appCache("io.app"), "/k/io.app");
  EXPECT_EQ(user.appLog("io.app"), "/d/io.app/logs");
}

TEST(UserDirectories, ReadTheDownloadFolderOfAnXdgUserDirsFile) {
  struct Case {
    const char* what;
    std::string text;
    std::optional<std::string> folder;
  };
  // A value counts only inside double quotes, and only when it is absolute or begins with $HOME as
  // a whole name. So "$HOME" gives /home/me, while "$HOMEX/d" gives nothing instead of
  // /home/meX/d.
  const std::vector<Case> cases = {
      {"under $HOME", "# comment\nXDG_DOWNLOAD_DIR=\"$HOME/Téléchargements\"\n",
       "/home/me/Téléchargements"},
      {"absolute", "XDG_DESKTOP_DIR=\"$HOME/Desktop\"\nXDG_DOWNLOAD_DIR=\"/data/dl\"", "/data/dl"},
      {"$HOME itself", "XDG_DOWNLOAD_DIR=\"$HOME\"\n", "/home/me"},
      {"the last line wins", "XDG_DOWNLOAD_DIR=\"/a\"\nXDG_DOWNLOAD_DIR=\"/b\"\n", "/b"},
      {"another folder only", "XDG_DESKTOP_DIR=\"$HOME/Desktop\"\n", std::nullopt},
      {"relative", "XDG_DOWNLOAD_DIR=\"Downloads\"\n", std::nullopt},
      {"another variable after $HOME", "XDG_DOWNLOAD_DIR=\"$HOMEX/d\"\n", std::nullopt},
      {"unquoted", "XDG_DOWNLOAD_DIR=$HOME/Downloads\n", std::nullopt},
      {"escaped", "XDG_DOWNLOAD_DIR=\"$HOME/a\\\"b\"\n", std::nullopt},
      {"empty file", "", std::nullopt},
  };
  for (const auto& c : cases)
    EXPECT_EQ(userDirsEntry(c.text, "DOWNLOAD", "/home/me"), c.folder) << c.what;
}

// The steps build on each other: the folder starts without a user-dirs.dirs file, then gains one,
// and only then is the variable tried on top of it.
TEST(UserDirectories, TheDownloadFolderComesFromTheVariableThenTheFileThenTheHome) {
  // mkdtemp writes the generated name over the X characters, so the pattern must be a mutable
  // string.
  std::string pattern = (std::filesystem::temp_directory_path() / "dovra-dirs-XXXXXX").string();
  const std::filesystem::path config = ::mkdtemp(pattern.data());
  UserDirectories user{"/home/me", config.string(), "/d", "/k"};
  EXPECT_EQ(downloadsDirectory(user, environmentOf({})), "/home/me/Downloads");
  // The temporary stream is destroyed at the end of this statement, which flushes and closes the
  // file before the next call reads it.
  std::ofstream(config / "user-dirs.dirs") << "XDG_DOWNLOAD_DIR=\"$HOME/Fetched\"\n";
  EXPECT_EQ(downloadsDirectory(user, environmentOf({})), "/home/me/Fetched");
  EXPECT_EQ(downloadsDirectory(user, environmentOf({{"XDG_DOWNLOAD_DIR", "/elsewhere"}})),
            "/elsewhere");
  // A relative variable is passed over and the search goes on to the file, so the answer is
  // /home/me/Fetched and not the home's Downloads.
  EXPECT_EQ(downloadsDirectory(user, environmentOf({{"XDG_DOWNLOAD_DIR", "relative"}})),
            "/home/me/Fetched");
  std::filesystem::remove_all(config);
}

}  // namespace
}  // namespace dovra
