#include "deep_link/deep_link_return.h"

#include <atomic>
#include <memory>
#include <utility>

#include "deep_link/deep_link.h"

namespace dovra {

std::optional<std::string> returnTarget(const std::vector<url::Url>& links,
                                        std::string_view frontEndUrl) {
  if (links.empty()) return std::nullopt;
  const url::Url& link = links.front();
  std::string target(frontEndUrl);
  if (auto query = link.query()) {
    target += '?';
    target += *query;
  }
  if (auto fragment = link.fragment()) {
    target += '#';
    target += *fragment;
  }
  return target;
}

bool showsFrontEnd(std::string_view shownUrl, std::string_view frontEndOrigin) {
  auto shown = url::Url::parse(shownUrl);
  return shown && !shown->hasOpaqueOrigin() && shown->origin() == frontEndOrigin;
}

void sendToFrontEnd(App& app, const std::string& windowLabel, const std::string& frontEndOrigin,
                    const std::string& target) {
  platform::Window* window = app.window(windowLabel);
  if (window == nullptr) return;
  // The window navigates itself, in a fresh content process, whenever the target cannot go
  // to a front-end document: the document shown may be anyone's, and the target holds a
  // sign-in secret it must never see, nor be able to hold up.
  auto settled = std::make_shared<std::atomic<bool>>(false);
  auto loadFresh = [&app, windowLabel, target, settled] {
    if (settled->exchange(true)) return;
    app.runOnMain([&app, windowLabel, target] {
      if (platform::Window* shown = app.window(windowLabel)) shown->loadInFreshProcess(target);
    });
  };
  if (!showsFrontEnd(window->currentUrl(), frontEndOrigin)) {
    loadFresh();
  } else {
    // The front end's own document replaces its location, through its bridge half, which
    // takes it only while a front-end document is shown. A page that does not take it in
    // time (it hangs, or has just been replaced) is navigated natively.
    window->replaceShownLocation(frontEndOrigin, target, [settled, loadFresh](bool replaced) {
      if (replaced) {
        settled->store(true);
      } else {
        loadFresh();
      }
    });
    app.workers().submitAfter(kFrontEndReplaceWait, loadFresh);
  }
  window->focus();
}

SetupHook makeDeepLinkReturnHook() {
  return [](App& app) -> Status {
    app.state().require<DeepLinkState>("the deep-link service's state");
    const url::Url& frontEnd = app.settings().frontEndUrl;
    subscribeOpenedLinks(app, [&app, frontEndUrl = frontEnd.href(),
                               origin = frontEnd.origin()](std::vector<url::Url> links) {
      auto target = returnTarget(links, frontEndUrl);
      if (!target) return;
      app.runOnMain([&app, origin, target = std::move(*target)] {
        sendToFrontEnd(app, "main", origin, target);
      });
    });
    return {};
  };
}

}  // namespace dovra
