// Where a download is saved: a new file of its own in the Downloads folder, never one that
// exists already.
#pragma once

#include <string>
#include <string_view>

#include "support/result.h"

namespace dovra {

// Makes `folder` (and the folders above it) when missing, then creates a new, empty file in
// it named safeDownloadName(suggestedName), or the first of its numbered names no file has
// yet. Each name is claimed atomically (O_CREAT | O_EXCL, no symbolic link followed), so two
// downloads of the same name at once get two files and nothing is overwritten. The file is
// readable and writable, never executable. The file's absolute path, or why none could be
// made.
Result<std::string> reserveDownloadFile(const std::string& folder, std::string_view suggestedName);

}  // namespace dovra
