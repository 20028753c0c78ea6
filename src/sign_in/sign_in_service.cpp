#include "sign_in/sign_in_service.h"

#include <memory>

#include "build_config.h"
#include "kernel/app.h"
#include "page_scripts.h"
#include "services/opener_service.h"
#include "sign_in/sign_in_guard.h"
#include "sign_in/sign_in_open_rule.h"

namespace dovra {
namespace {

// Opens the sign-in URL in the browser, as often as the rule lets this source, and keeps
// the window where it is. The outcome of the open request is ignored: the user sees
// nothing either way.
platform::NavigationDecision openSignInExternally(App& app, SignInOpenRule& rule,
                                                  SignInSource source, const url::Url& target,
                                                  SignInOpenRule::Clock::time_point now) {
  const auto& opener = app.state().require<OpenerState>("the opener's state");
  if (rule.allow(source, target.href(), now)) {
    [[maybe_unused]] Status ignored = openExternally(target.href(), std::nullopt, opener.launchers);
  }
  return platform::NavigationDecision::Cancel;
}

}  // namespace

Result<Service> makeOAuthBridgeService() {
  return makeOAuthBridgeService(build::kSignInHostSuffix);
}

Result<Service> makeOAuthBridgeService(std::string signInHostSuffix,
                                       std::function<std::chrono::steady_clock::time_point()> now) {
  if (signInHostSuffix.empty()) return fail("the sign-in host suffix is empty");

  Service service;
  service.name = "oauth-bridge";
  service.pageScript = PageScript{std::string(scripts::page_bridge), true};
  service.navigationHook = [suffix = std::move(signInHostSuffix), now = std::move(now),
                            rule = std::make_shared<SignInOpenRule>()](
                               App& app, platform::Window& window, const Navigation& navigation) {
    if (!isSignInRequest(navigation.target, suffix)) return platform::NavigationDecision::Allow;
    auto source =
        signInSource(navigation, app.committedUrl(window.label()), app.settings().frontEndUrl);
    return openSignInExternally(app, *rule, source, navigation.target, now());
  };
  return service;
}

}  // namespace dovra
