// The path service's lexical helpers.
#include <gtest/gtest.h>

#include <map>

#include "builtin/app_paths.h"
#include "services/opener_scope.h"

namespace dovra::paths {
namespace {

// Covers the purely textual rules: the inputs are literal strings and the expected results follow
// from their segments alone, with no folder having to exist.
TEST(Paths, NormalizeAndJoin) {
  const std::vector<std::pair<std::string, std::string>> normalized = {
      {"", "."},
      {".", "."},
      {"/", "/"},
      {"//a//b/", "/a/b"},
      {"a/./b/../c", "a/c"},
      {"../a/..", ".."},
      {"/../a", "/a"},
      {"a/../..", ".."},
      {"/x/./y/../z", "/x/z"},
  };
  for (const auto& [input, expected] : normalized) EXPECT_EQ(normalize(input), expected) << input;
  EXPECT_EQ(join({"a", "b/../c", "", "d"}), "a/c/d");
  EXPECT_EQ(join({"/a", "/b"}), "/a/b");
  // Joining nothing gives ".", the same result as normalizing the empty string.
  EXPECT_EQ(join({}), ".");
  // The ".." in a later part cancels the part before it: "/home/me/a/../b" becomes "/home/me/b".
  EXPECT_EQ(resolve("/home/me", {"a", "../b"}), "/home/me/b");
  EXPECT_EQ(resolve("/home/me", {"a", "/etc", "x"}), "/etc/x");
  EXPECT_TRUE(isAbsolute("/a"));
  EXPECT_FALSE(isAbsolute("a/b"));
}

TEST(Paths, PartsOfAPath) {
  EXPECT_EQ(dirname("/a/b/c.txt").value(), "/a/b");
  EXPECT_EQ(dirname("/a").value(), "/");
  EXPECT_EQ(dirname("a").value(), ".");
  EXPECT_FALSE(dirname("/"));
  EXPECT_EQ(extname("/a/b.tar.gz").value(), "gz");
  EXPECT_FALSE(extname("/a/.hidden"));
  EXPECT_FALSE(extname("/a/b"));
  EXPECT_FALSE(extname("/a/b."));
  EXPECT_EQ(basename("/a/b.txt", std::nullopt).value(), "b.txt");
  EXPECT_EQ(basename("/a/b.txt", ".txt").value(), "b");
  EXPECT_EQ(basename("/a/b.txt", "b.txt").value(), "b.txt");
  EXPECT_EQ(basename("/a/b/", std::nullopt).value(), "b");
  EXPECT_FALSE(basename("/", std::nullopt));
  // Four distinct roots make it visible which one a directory number draws on: 14 gives
  // "/d/io.app", so it uses the third root, while 6 is built under the first.
  const UserDirectories user{"/home/me", "/c", "/d", "/k"};
  EXPECT_EQ(baseDirectory(21, user, "io.app").value(), "/home/me");
  EXPECT_EQ(baseDirectory(6, user, "io.app").value(), "/home/me/Documents");
  EXPECT_EQ(baseDirectory(14, user, "io.app").value(), "/d/io.app");
  // A number with no directory yields an empty result, not a fallback path.
  EXPECT_FALSE(baseDirectory(99, user, "io.app"));
}

TEST(Paths, TheDirectoryCommandsAndTheOpenersVariablesNameTheSameFolders) {
  // With the XDG variables set, as WebKit's own data folder follows them.
  auto environment = [](const char* name) -> std::optional<std::string> {
    const std::map<std::string, std::string> variables = {{"HOME", "/home/me"},
                                                          {"XDG_CONFIG_HOME", "/xdg/config"},
                                                          {"XDG_DATA_HOME", "/xdg/data"},
                                                          {"XDG_CACHE_HOME", "/xdg/cache"}};
    // A name outside the map counts as unset and gives nullopt, which differs from a variable set
    // to empty text.
    auto it = variables.find(name);
    return it == variables.end() ? std::nullopt : std::optional(it->second);
  };
  // The account folder differs from HOME on purpose. If it were preferred, directory 21 would no
  // longer equal "$HOME" in the table below.
  auto user = userDirectories(environment, [] { return std::string("/home/account"); }).value();
  auto variable = standardPathVariables("io.app", environment);
  // Pairs each directory number with the opener variable that must expand to the same folder. A
  // change to one side's mapping has to be made on the other too.
  const std::pair<int, const char*> same[] = {{21, "$HOME"},         {14, "$APPDATA"},
                                              {15, "$APPLOCALDATA"}, {13, "$APPCONFIG"},
                                              {16, "$APPCACHE"},     {17, "$APPLOG"}};
  for (auto [directory, name] : same)
    EXPECT_EQ(baseDirectory(directory, user, "io.app").value(), variable(name)) << name;
  // Ties one pair to a literal path. The comparisons above would also hold if both sides ignored
  // the XDG variables in the same way.
  EXPECT_EQ(variable("$APPDATA"), "/xdg/data/io.app");
}

}  // namespace
}  // namespace dovra::paths
