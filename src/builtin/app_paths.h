// Lexical path helpers behind the path service's commands (POSIX paths).
#pragma once

#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "os/user_directories.h"
#include "support/result.h"

namespace dovra::paths {

// "." and ".." segments resolved, repeated separators collapsed; "" becomes ".".
std::string normalize(std::string_view path);
// The non-empty parts joined with "/", then normalized.
std::string join(const std::vector<std::string>& parts);
// From `base`, each part in turn: an absolute part replaces, a relative one is appended.
std::string resolve(std::string_view base, const std::vector<std::string>& parts);
Result<std::string> dirname(std::string_view path);
Result<std::string> extname(std::string_view path);
Result<std::string> basename(std::string_view path, std::optional<std::string_view> ext);
bool isAbsolute(std::string_view path);

// The well-known directories by their numbers in the path API (1 = audio ... 23 =
// template), for the user's directories and the application `identifier`.
Result<std::string> baseDirectory(int directory, const UserDirectories& user,
                                  std::string_view identifier);

}  // namespace dovra::paths
