// Deep-link return: a sign-in return link sends the main window to the hosted application's
// start page with the link's query and fragment, and brings the window to the front.
#pragma once

#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "kernel/app.h"
#include "url/url.h"

namespace dovra {

// The setup hook run at the ready event: registers the "deep-link://new-url" listener.
SetupHook makeDeepLinkReturnHook();

// The front-end URL text, then "?" + query when the first link has a query (even an empty
// one), then "#" + fragment likewise. None when there is no link.
std::optional<std::string> returnTarget(const std::vector<url::Url>& links,
                                        std::string_view frontEndUrl);

// Replaces the page's location with `target`, written as a JSON string literal.
std::string locationReplaceScript(std::string_view target);

}  // namespace dovra
