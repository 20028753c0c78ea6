#include "sign_in/sign_in_guard.h"

namespace dovra {

bool isSignInRequest(const url::Url& url, std::string_view hostSuffix) {
  // A URL without a host has the empty host, which no (non-empty) suffix ends.
  std::string_view host =
      url.hostKind() == url::HostKind::None ? std::string_view() : url.hostname();
  return host.ends_with(hostSuffix) && url.pathname().starts_with(kSignInPathPrefix);
}

}  // namespace dovra
