// Special schemes and their default ports.
#include <optional>
#include <string_view>

#include "url/url.h"

namespace dovra::url {

namespace {
struct SpecialScheme {
  std::string_view name;
  std::optional<uint16_t> port;
};
constexpr SpecialScheme kSpecialSchemes[] = {
    {"http", 80}, {"https", 443}, {"ws", 80}, {"wss", 443}, {"ftp", 21}, {"file", std::nullopt},
};

const SpecialScheme* findSpecial(std::string_view scheme) {
  // Every special scheme is 2 to 5 letters long; this rejects most others at once.
  if (scheme.size() < 2 || scheme.size() > 5) return nullptr;
  for (const auto& special : kSpecialSchemes) {
    if (special.name == scheme) return &special;
  }
  return nullptr;
}
}  // namespace

bool isSpecialScheme(std::string_view scheme) { return findSpecial(scheme) != nullptr; }

std::optional<uint16_t> defaultPort(std::string_view scheme) {
  const SpecialScheme* special = findSpecial(scheme);
  return special ? special->port : std::nullopt;
}

}  // namespace dovra::url
