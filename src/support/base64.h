// Standard base64 (RFC 4648, with padding). The bridge carries raw bytes inside its text
// messages with it, in both directions.
#pragma once

#include <optional>
#include <string>
#include <string_view>

namespace dovra::base64 {

std::string encode(std::string_view bytes);
// Nothing for text that is not canonical padded base64.
std::optional<std::string> decode(std::string_view text);

}  // namespace dovra::base64
