// Which responses a web view saves as a download instead of showing them: the same rule for
// every backend.
#pragma once

#include <optional>
#include <string_view>

namespace dovra::platform {

// True when the view cannot show the response's type, or when the server marks the
// response an attachment (its Content-Disposition header's type is "attachment", in any
// case).
bool isDownloadResponse(bool viewCanShow, std::optional<std::string_view> contentDisposition);

}  // namespace dovra::platform
