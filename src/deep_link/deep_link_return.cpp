#include "deep_link/deep_link_return.h"

#include "deep_link/deep_link.h"
#include "support/json_text.h"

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

std::string locationReplaceScript(std::string_view target) {
  return "window.location.replace(" + jsonStringLiteral(target) + ");";
}

SetupHook makeDeepLinkReturnHook() {
  return [](App& app) -> Status {
    app.state().require<DeepLinkState>("the deep-link service's state");
    std::string frontEndUrl = app.settings().frontEndUrl.href();
    subscribeOpenedLinks(app, [&app, frontEndUrl](std::vector<url::Url> links) {
      auto target = returnTarget(links, frontEndUrl);
      if (!target) return;
      app.runOnMain([&app, script = locationReplaceScript(*target)]() mutable {
        platform::Window* main = app.window("main");
        if (main == nullptr) return;
        main->evaluateScript(std::move(script));
        main->focus();
      });
    });
    return {};
  };
}

}  // namespace dovra
