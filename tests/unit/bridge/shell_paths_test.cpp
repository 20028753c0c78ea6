// The path service's lexical helpers.
#include <gtest/gtest.h>

#include "integration/shell_paths.h"

namespace dovra::paths {
namespace {

TEST(Paths, NormalizeAndJoin) {
  // Each pair is an input and its normal form. A ".." removes the segment before it, is dropped at
  // the root, and stays when a relative path has nothing left to remove: "a/../.." first cancels
  // "a", then keeps "..".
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
  // join treats a later absolute part as more segments, while resolve below starts again at it, so
  // "/etc" discards "/home/me" and "a".
  EXPECT_EQ(join({"/a", "/b"}), "/a/b");
  EXPECT_EQ(join({}), ".");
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
  // A leading dot marks a hidden name, not an extension.
  EXPECT_FALSE(extname("/a/.hidden"));
  EXPECT_FALSE(extname("/a/b"));
  EXPECT_FALSE(extname("/a/b."));
  EXPECT_EQ(basename("/a/b.txt", std::nullopt).value(), "b.txt");
  EXPECT_EQ(basename("/a/b.txt", ".txt").value(), "b");
  // A suffix equal to the whole name is left on, so the result does not become empty.
  EXPECT_EQ(basename("/a/b.txt", "b.txt").value(), "b.txt");
  EXPECT_EQ(basename("/a/b/", std::nullopt).value(), "b");
  EXPECT_FALSE(basename("/", std::nullopt));
  EXPECT_EQ(baseDirectory(21, "/home/me", "io.app").value(), "/home/me");
  EXPECT_EQ(baseDirectory(14, "/home/me", "io.app").value(), "/home/me/.local/share/io.app");
  EXPECT_FALSE(baseDirectory(99, "/home/me", "io.app"));
}

}  // namespace
}  // namespace dovra::paths
