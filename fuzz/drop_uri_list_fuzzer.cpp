// Fuzzes the reading of a drop's "text/uri-list" data into the dropped files' paths.
//
// Input: the selection data as the drag source sent it.
//
// Besides the sanitizers it checks that every path is absolute and free of zero bytes,
// that there are no more paths than lines, and that writing a path back as a file URI
// (every byte but the unreserved ones and '/' percent-encoded) reads back as the same path.
#include <cctype>
#include <cstdint>
#include <string>
#include <string_view>

#include "fuzz_check.h"
#include "platform/gtk/drop_uri_list.h"

namespace {

using dovra::fuzz::check;

std::string fileUriOf(std::string_view path) {
  static constexpr char kHex[] = "0123456789ABCDEF";
  std::string uri = "file://";
  for (unsigned char c : path) {
    if (std::isalnum(c) || c == '/' || c == '-' || c == '.' || c == '_' || c == '~') {
      uri += static_cast<char>(c);
    } else {
      uri += '%';
      uri += kHex[c >> 4];
      uri += kHex[c & 15];
    }
  }
  return uri;
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  const std::string_view list(reinterpret_cast<const char*>(data), size);
  const auto paths = dovra::gtk::filePathsFromUriList(list);
  const auto text = list.substr(0, list.find('\0'));
  size_t lines = 1;
  for (char c : text) lines += c == '\n';
  check(paths.size() <= lines, "no more paths than lines");

  std::string written;
  for (const auto& path : paths) {
    check(path.starts_with('/'), "a path is absolute", path);
    check(path.find('\0') == std::string::npos, "a path has no zero byte", path);
    auto again = dovra::gtk::filePathFromUri(fileUriOf(path));
    check(again && *again == path, "a path written as a file URI reads back", path);
    written += fileUriOf(path) + "\r\n";
  }
  check(dovra::gtk::filePathsFromUriList(written) == paths, "a written list reads back", written);
  return 0;
}
