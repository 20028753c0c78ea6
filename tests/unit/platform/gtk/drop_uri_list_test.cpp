// Reading a drop's text/uri-list into the dropped files' paths.
#include <gtest/gtest.h>

#include "platform/gtk/drop_uri_list.h"

namespace dovra::gtk {
namespace {

using Paths = std::vector<std::string>;

TEST(DropUriList, ReadsTheLocalFilesOfAList) {
  struct Case {
    const char* what;
    // A std::string with its own length, since one case holds a zero byte: 9 bytes of the first
    // URI, the zero, 9 of the second and the line end make its 21.
    std::string list;
    Paths paths;
  };
  // An entry that gives no usable path is left out alone, and the entries around it still count.
  // Escapes are decoded byte by byte, so %C3%A9 becomes the two bytes c3 a9. An escaped slash
  // would turn one name into two path parts, and a zero byte would cut the path short in C calls,
  // so both entries are skipped.
  const std::vector<Case> cases = {
      {"one file", "file:///home/user/a.png\r\n", {"/home/user/a.png"}},
      {"files in order", "file:///b\r\nfile:///a\r\n", {"/b", "/a"}},
      {"a bare LF and no final line end", "file:///a\nfile:///b", {"/a", "/b"}},
      {"comments and blank lines", "# from the file manager\r\n\r\nfile:///a\r\n", {"/a"}},
      {"blanks around a URI", " \tfile:///a \r\n", {"/a"}},
      {"escapes", "file:///tmp/b%20c%C3%A9.txt\r\n", {"/tmp/b c\xc3\xa9.txt"}},
      {"a host is dropped", "file://localhost/a\r\nfile://box.example/b\r\n", {"/a", "/b"}},
      {"the scheme in any case", "FILE:///A\r\n", {"/A"}},
      {"one slash", "file:/a\r\n", {"/a"}},
      {"a query is part of the name", "file:///a?b\r\n", {"/a?b"}},
      {"the list ends at a zero byte", std::string("file:///a\0file:///b\r\n", 21), {"/a"}},
      {"other schemes are skipped", "https://dovraapp.io/a.png\r\nfile:///a\r\n", {"/a"}},
      {"a relative path is skipped", "file:a\r\n", {}},
      {"an authority without a path is skipped", "file://host\r\n", {}},
      {"a fragment is skipped", "file:///a#b\r\n", {}},
      {"an escaped slash is skipped", "file:///a%2Fb\r\n", {}},
      {"an escaped zero byte is skipped", "file:///a%00b\r\n", {}},
      {"a bad escape is skipped", "file:///a%zz\r\n", {}},
      {"a cut escape is skipped", "file:///a%4", {}},
      {"a lone percent sign is skipped", "file:///a%", {}},
      {"nothing", "", {}},
  };
  for (const auto& c : cases) EXPECT_EQ(filePathsFromUriList(c.list), c.paths) << c.what;
}

}  // namespace
}  // namespace dovra::gtk
