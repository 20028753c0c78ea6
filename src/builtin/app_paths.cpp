/*
 * Handles paths as text, without asking the file system whether they exist or are links. normalize
 * is the common step: join, resolve and dirname pass through it, and extname and basename reach it
 * through fileName, so callers may hand in untidy paths. baseDirectory stands apart and maps a
 * number to one of the user's directories.
 */
#include "builtin/app_paths.h"

namespace dovra::paths {
namespace {

std::vector<std::string_view> segments(std::string_view path) {
  std::vector<std::string_view> out;
  size_t start = 0;
  // Empty pieces are skipped, so "/a//b/" gives "a" and "b". After the last piece start becomes
  // size + 1, which ends the loop.
  while (start <= path.size()) {
    auto end = path.find('/', start);
    if (end == std::string_view::npos) end = path.size();
    if (end > start) out.push_back(path.substr(start, end - start));
    start = end + 1;
  }
  return out;
}

// The file name of a normalized path: its last segment, unless that is "." or "..".
std::optional<std::string> fileName(std::string_view path) {
  const std::string normalized = normalize(path);  // the segments below view into it
  auto parts = segments(normalized);
  // The test follows normalization: "a/b/.." is "a" and has a name, while "", "/" and "../.." have
  // none.
  if (parts.empty() || parts.back() == "." || parts.back() == "..") return std::nullopt;
  return std::string(parts.back());
}

}  // namespace

std::string normalize(std::string_view path) {
  bool absolute = path.starts_with('/');
  std::vector<std::string_view> kept;
  for (auto segment : segments(path)) {
    if (segment == ".") continue;
    if (segment == "..") {
      // A kept ".." cannot be cancelled by another, so "../../a" stays as it is, while "a/../b"
      // becomes "b". At the root of an absolute path ".." is dropped: "/../a" gives "/a".
      if (!kept.empty() && kept.back() != "..") {
        kept.pop_back();
      } else if (!absolute) {
        kept.push_back(segment);  // a relative path may climb above its start
      }
      continue;
    }
    kept.push_back(segment);
  }
  std::string out = absolute ? "/" : "";
  for (size_t i = 0; i < kept.size(); ++i) {
    if (i > 0) out += '/';
    out += kept[i];
  }
  // Only a relative path can end up empty here, as "a/.." does; an absolute one already holds "/".
  if (out.empty()) out.push_back('.');
  return out;
}

std::string join(const std::vector<std::string>& parts) {
  std::string joined;
  for (const auto& part : parts) {
    // Skipping empty parts keeps {"", "a"} relative. Unlike in resolve, a later absolute part does
    // not start over: {"a", "/b"} gives "a/b".
    if (part.empty()) continue;
    if (!joined.empty()) joined += '/';
    joined += part;
  }
  return normalize(joined);
}

std::string resolve(std::string_view base, const std::vector<std::string>& parts) {
  std::string path(base);
  for (const auto& part : parts) {
    if (part.empty()) continue;
    if (isAbsolute(part)) {
      // Drops all that was gathered so far: base "/x" with {"a", "/b", "c"} gives "/b/c".
      path = part;
    } else {
      path += '/';
      path += part;
    }
  }
  return normalize(path);
}

Result<std::string> dirname(std::string_view path) {
  auto normalized = normalize(path);
  if (normalized == "/" || normalized == "." || normalized == "..") {
    return fail("Couldn't get the parent directory");
  }
  auto slash = normalized.rfind('/');
  if (slash == std::string::npos) return std::string(".");
  // For "/a" the cut at 0 would leave an empty string, so the root is returned by name.
  if (slash == 0) return std::string("/");
  return normalized.substr(0, slash);
}

Result<std::string> extname(std::string_view path) {
  auto name = fileName(path);
  // A leading dot starts a hidden name, not an extension.
  auto dot = name ? name->rfind('.') : std::string::npos;
  // "a.tar.gz" gives "gz"; ".profile" and "a." are refused.
  if (!name || dot == std::string::npos || dot == 0 || dot + 1 == name->size())
    return fail("Couldn't get the extension of the file");
  return name->substr(dot + 1);
}

Result<std::string> basename(std::string_view path, std::optional<std::string_view> ext) {
  auto name = fileName(path);
  if (!name) return fail("Couldn't get the basename");
  // The suffix is compared as given, dot included: "a.txt" with ".txt" gives "a". A name equal to
  // the suffix is kept whole, so the result is never empty.
  if (ext && !ext->empty() && name->size() > ext->size() && name->ends_with(*ext))
    name->resize(name->size() - ext->size());
  return *name;
}

bool isAbsolute(std::string_view path) { return path.starts_with('/'); }

Result<std::string> baseDirectory(int directory, const UserDirectories& user,
                                  std::string_view identifier) {
  // 4 and 5 share one directory, as do 14 and 15. A number without a case, such as 11, is refused.
  switch (directory) {
    case 1:
      return user.home + "/Music";
    case 2:
      return user.cache;
    case 3:
      return user.config;
    case 4:
      return user.data;
    case 5:
      return user.data;
    case 6:
      return user.home + "/Documents";
    case 7:
      return user.home + "/Downloads";
    case 8:
      return user.home + "/Pictures";
    case 9:
      return user.home + "/Public";
    case 10:
      return user.home + "/" + std::string(os::videosFolderName());
    case 12:
      return std::string("/tmp");
    case 13:
      return user.appConfig(identifier);
    case 14:
      return user.appData(identifier);
    case 15:
      return user.appData(identifier);
    case 16:
      return user.appCache(identifier);
    case 17:
      return user.appLog(identifier);
    case 18:
      return user.home + "/Desktop";
    case 21:
      return user.home;
    case 23:
      return user.home + "/Templates";
    default:
      return fail("unknown path");
  }
}

}  // namespace dovra::paths
