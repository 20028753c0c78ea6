/*
 * Resolves a request's header lookup by passing its list to findHeader.
 */
#include "platform/platform.h"
#include "support/headers.h"

namespace dovra::platform {

std::optional<std::string> SchemeRequest::header(std::string_view name) const {
  return findHeader(headers, name);
}

}  // namespace dovra::platform
