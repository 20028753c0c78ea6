#include "services/download_names.h"

#include "support/utf8.h"

namespace dovra {
namespace {

// Characters a file name must not carry: C0 and C1 controls, DEL, and the format marks that
// reorder or hide the text around them (a right-to-left override can show "exe.txt" for a
// name ending in ".exe").
bool isUnsafe(char32_t c) {
  if (c < 0x20 || (c >= 0x7F && c <= 0x9F)) return true;
  if (c == 0x061C || c == 0x180E || c == 0xFEFF) return true;
  if (c >= 0x200B && c <= 0x200F) return true;
  if (c >= 0x202A && c <= 0x202E) return true;
  if (c >= 0x2060 && c <= 0x206F) return true;
  return c == 0xFFFD;  // what ill-formed bytes decode to
}

bool isSpace(char32_t c) { return c == ' ' || c == 0xA0 || c == 0x3000; }

std::string_view lastComponent(std::string_view path) {
  auto slash = path.find_last_of("/\\");
  return slash == std::string_view::npos ? path : path.substr(slash + 1);
}

// The byte length of the longest prefix of `text` that ends on a character boundary and
// is at most `limit` bytes.
size_t prefixWithin(std::string_view text, size_t limit) {
  size_t end = 0;
  while (end < text.size()) {
    size_t next = end;
    utf8::decodeAt(text, next);
    if (next > limit) break;
    end = next;
  }
  return end;
}

// The position of the extension's dot, or npos (a leading dot starts no extension).
size_t extensionDot(std::string_view name) {
  auto dot = name.rfind('.');
  return dot == 0 ? std::string_view::npos : dot;
}

std::string shortened(std::string name) {
  if (name.size() <= kLongestDownloadName) return name;
  constexpr size_t kLongestKeptExtension = 16;
  std::string extension;
  if (auto dot = extensionDot(name);
      dot != std::string_view::npos && name.size() - dot <= kLongestKeptExtension)
    extension = name.substr(dot);
  std::string_view stem(name.data(), name.size() - extension.size());
  return std::string(stem.substr(0, prefixWithin(stem, kLongestDownloadName - extension.size()))) +
         extension;
}

// Without surrounding spaces and leading dots, in any order (" .profile", ". ."): a name
// the file manager hides or that looks empty.
std::string_view trimmed(std::string_view name) {
  for (bool trimming = true; trimming && !name.empty();) {
    trimming = false;
    size_t pos = 0;
    if (char32_t c = utf8::decodeAt(name, pos); isSpace(c) || c == '.') {
      name.remove_prefix(pos);
      trimming = true;
    }
  }
  while (!name.empty()) {
    size_t start = name.size() - 1;
    while (start > 0 && (static_cast<unsigned char>(name[start]) & 0xC0) == 0x80) --start;
    size_t pos = start;
    if (!isSpace(utf8::decodeAt(name, pos))) break;
    name.remove_suffix(name.size() - start);
  }
  return name;
}

}  // namespace

std::string safeDownloadName(std::string_view suggested) {
  std::string_view leaf = lastComponent(suggested);
  std::string cleaned;
  for (size_t pos = 0; pos < leaf.size();) {
    char32_t c = utf8::decodeAt(leaf, pos);
    utf8::append(cleaned, isUnsafe(c) ? U'_' : c);
  }
  // Trimmed again after shortening, which may end the name on a space.
  std::string name(trimmed(shortened(std::string(trimmed(cleaned)))));
  if (name.empty()) return std::string(kFallbackDownloadName);
  return name;
}

std::string numberedName(std::string_view name, unsigned number) {
  if (number == 0) return std::string(name);
  auto dot = extensionDot(name);
  std::string_view stem = dot == std::string_view::npos ? name : name.substr(0, dot);
  std::string_view extension = dot == std::string_view::npos ? "" : name.substr(dot);
  return std::string(stem) + " (" + std::to_string(number) + ")" + std::string(extension);
}

}  // namespace dovra
