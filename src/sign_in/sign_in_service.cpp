#include "sign_in/sign_in_service.h"

#include <atomic>
#include <cstdio>
#include <cstdlib>
#include <memory>

#include "build_config.h"
#include "kernel/app.h"
#include "page_scripts.h"
#include "services/opener_service.h"
#include "sign_in/sign_in_guard.h"

namespace dovra {
namespace {

// Opens the sign-in URL in the browser and keeps the window where it is. The outcome of
// the open request is ignored: the user sees nothing either way.
platform::NavigationDecision openSignInExternally(App& app, const url::Url& target) {
  auto* opener = app.state().find<OpenerState>();
  if (!opener) {
    std::fputs("dovra: the opener's state was requested before it was stored\n", stderr);
    std::abort();
  }
  [[maybe_unused]] Status ignored = openExternally(target.href(), std::nullopt, opener->launchers);
  return platform::NavigationDecision::Cancel;
}

}  // namespace

Result<Service> makeOAuthBridgeService() {
  return makeOAuthBridgeService(build::kSignInHostSuffix);
}

Result<Service> makeOAuthBridgeService(std::string signInHostSuffix) {
  if (signInHostSuffix.empty()) return fail("the sign-in host suffix is empty");

  // The hook needs the application to find the opener; it learns it at setup time.
  auto app = std::make_shared<std::atomic<App*>>(nullptr);

  Service service;
  service.name = "oauth-bridge";
  service.pageScript = PageScript{std::string(scripts::page_bridge), true};
  service.setup = [app](App& application, const nlohmann::json*) -> Status {
    app->store(&application);
    return {};
  };
  service.navigationHook = [app, suffix = std::move(signInHostSuffix)](platform::Window&,
                                                                       const url::Url& target) {
    App* application = app->load();
    if (!application || !isSignInRequest(target, suffix))
      return platform::NavigationDecision::Allow;
    return openSignInExternally(*application, target);
  };
  return service;
}

}  // namespace dovra
