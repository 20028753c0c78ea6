#include "sign_in/sign_in_service.h"

#include <memory>

#include "build_config.h"
#include "kernel/app.h"
#include "page_scripts.h"
#include "services/opener_service.h"
#include "sign_in/sign_in_guard.h"
#include "sign_in/sign_in_open_limit.h"

namespace dovra {
namespace {

// Opens the sign-in URL in the browser, as often as the limit lets it, and keeps the window
// where it is. The outcome of the open request is ignored: the user sees nothing either way.
platform::NavigationDecision openSignInExternally(App& app, SignInOpenLimit& limit,
                                                  const url::Url& target) {
  const auto& opener = app.state().require<OpenerState>("the opener's state");
  if (limit.allow(target.href(), SignInOpenLimit::Clock::now())) {
    [[maybe_unused]] Status ignored = openExternally(target.href(), std::nullopt, opener.launchers);
  }
  return platform::NavigationDecision::Cancel;
}

}  // namespace

Result<Service> makeOAuthBridgeService() {
  return makeOAuthBridgeService(build::kSignInHostSuffix);
}

Result<Service> makeOAuthBridgeService(std::string signInHostSuffix) {
  if (signInHostSuffix.empty()) return fail("the sign-in host suffix is empty");

  Service service;
  service.name = "oauth-bridge";
  service.pageScript = PageScript{std::string(scripts::page_bridge), true};
  service.navigationHook = [suffix = std::move(signInHostSuffix),
                            limit = std::make_shared<SignInOpenLimit>()](
                               App& app, platform::Window&, const url::Url& target) {
    if (!isSignInRequest(target, suffix)) return platform::NavigationDecision::Allow;
    return openSignInExternally(app, *limit, target);
  };
  return service;
}

}  // namespace dovra
