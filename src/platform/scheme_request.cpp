#include <algorithm>
#include <cctype>

#include "platform/platform.h"

namespace dovra::platform {

std::optional<std::string> SchemeRequest::header(std::string_view name) const {
  auto sameName = [name](const std::string& candidate) {
    return std::equal(candidate.begin(), candidate.end(), name.begin(), name.end(),
                      [](unsigned char a, unsigned char b) {
                        return std::tolower(a) == std::tolower(b);
                      });
  };
  for (const auto& [key, value] : headers) {
    if (sameName(key)) return value;
  }
  return std::nullopt;
}

}  // namespace dovra::platform
