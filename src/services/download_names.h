// The name a download is saved under. The suggested name comes from a web server, so it is
// outside input: what is kept of it can never leave the Downloads folder, hide from the
// user, or pass for another name.
#pragma once

#include <string>
#include <string_view>

namespace dovra {

// What a download is called when nothing usable is left of its suggested name.
inline constexpr std::string_view kFallbackDownloadName = "download";

// The file name for a suggested name: only its last path component ('/' and '\' both
// separate); ill-formed UTF-8, control characters and the invisible marks that reorder or
// hide text each become '_'; surrounding spaces and leading dots go (no hidden file, no
// "." or ".."); at most kLongestDownloadName bytes, keeping a short extension. Empty →
// kFallbackDownloadName.
std::string safeDownloadName(std::string_view suggested);

// Leaves room below the file system's 255-byte limit for a " (n)" suffix.
inline constexpr size_t kLongestDownloadName = 200;

// `name` itself for 0, else "stem (n).ext": report.txt → report (2).txt, README → README (2).
std::string numberedName(std::string_view name, unsigned number);

}  // namespace dovra
