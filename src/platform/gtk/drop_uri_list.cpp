/*
 * Turns the text of a URI list into local paths: filePathsFromUriList cuts it into lines and trims
 * them, and filePathFromUri decodes each candidate or rejects it. A rejected line does not affect
 * the others. Decoded bytes are passed on as they are, with no check that they form valid UTF-8.
 */
#include "platform/gtk/drop_uri_list.h"

namespace dovra::gtk {
namespace {

bool isBlank(char c) {
  return c == ' ' || c == '\t' || c == '\n' || c == '\r' || c == '\f' || c == '\v';
}

std::string_view trimmed(std::string_view text) {
  while (!text.empty() && isBlank(text.front())) text.remove_prefix(1);
  while (!text.empty() && isBlank(text.back())) text.remove_suffix(1);
  return text;
}

int hexValue(char c) {
  if (c >= '0' && c <= '9') return c - '0';
  if (c >= 'a' && c <= 'f') return c - 'a' + 10;
  if (c >= 'A' && c <= 'F') return c - 'A' + 10;
  return -1;
}

// Only the text is lowered, so the prefix must be given in lower case.
bool startsWithIgnoringCase(std::string_view text, std::string_view prefix) {
  if (text.size() < prefix.size()) return false;
  for (size_t i = 0; i < prefix.size(); ++i) {
    char c = text[i];
    if (c >= 'A' && c <= 'Z') c = static_cast<char>(c - 'A' + 'a');
    if (c != prefix[i]) return false;
  }
  return true;
}

}  // namespace

std::optional<std::string> filePathFromUri(std::string_view uri) {
  if (!startsWithIgnoringCase(uri, "file:")) return std::nullopt;
  if (uri.find('#') != std::string_view::npos) return std::nullopt;
  std::string_view rest = uri.substr(5);
  if (rest.starts_with("//")) {
    rest.remove_prefix(2);
    auto pathStart = rest.find('/');
    if (pathStart == std::string_view::npos) return std::nullopt;
    rest.remove_prefix(pathStart);
  }
  if (!rest.starts_with('/')) return std::nullopt;

  std::string path;
  path.reserve(rest.size());
  for (size_t i = 0; i < rest.size(); ++i) {
    if (rest[i] != '%') {
      path += rest[i];
      continue;
    }
    // Both digits must be there: in "/a%4" the '%' is at index 2, and 2 + 2 reaches the size 4, so
    // the URI is rejected.
    if (i + 2 >= rest.size()) return std::nullopt;
    int high = hexValue(rest[i + 1]), low = hexValue(rest[i + 2]);
    if (high < 0 || low < 0) return std::nullopt;
    char decoded = static_cast<char>(high * 16 + low);
    // A zero byte cannot be in a path; an encoded '/' would change its components.
    if (decoded == '\0' || decoded == '/') return std::nullopt;
    path += decoded;
    // With the loop's own step this passes all three characters of the escape.
    i += 2;
  }
  return path;
}

std::vector<std::string> filePathsFromUriList(std::string_view data) {
  data = data.substr(0, data.find('\0'));
  std::vector<std::string> paths;
  while (!data.empty()) {
    auto end = data.find('\n');
    std::string_view line = data.substr(0, end);
    data.remove_prefix(end == std::string_view::npos ? data.size() : end + 1);
    if (line.starts_with('#')) continue;
    // This also removes the CR left by a CRLF ending.
    line = trimmed(line);
    if (line.empty()) continue;
    if (auto path = filePathFromUri(line)) paths.push_back(std::move(*path));
  }
  return paths;
}

}  // namespace dovra::gtk
