// JSON as text for pages and scripts: compact, non-ASCII kept as UTF-8, and any invalid
// UTF-8 in strings replaced by U+FFFD rather than refused (the bytes came from outside).
#pragma once

#include <string>
#include <string_view>

#include <nlohmann/json.hpp>

namespace dovra {

// `value` serialised compactly; ill-formed UTF-8 in its strings becomes U+FFFD.
std::string jsonText(const nlohmann::json& value);

// `text` as a JSON (and JavaScript) string literal, quotes included; ill-formed UTF-8
// becomes U+FFFD.
std::string jsonStringLiteral(std::string_view text);

}  // namespace dovra
