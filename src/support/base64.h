// Standard base64 (RFC 4648, with padding): how raw bytes travel inside the bridge's
// text messages in both directions.
#pragma once

#include <optional>
#include <string>
#include <string_view>

namespace dovra::bridge {

std::string base64Encode(std::string_view bytes);
// Nothing for text that is not canonical padded base64.
std::optional<std::string> base64Decode(std::string_view text);

}  // namespace dovra::bridge
