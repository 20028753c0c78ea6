// Deep-link return: a sign-in return link sends the main window to the hosted application's
// start page with the link's query and fragment, and brings the window to the front.
#pragma once

#include <chrono>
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

// Whether the document at `shownUrl` is one of the front end's: its origin is
// `frontEndOrigin` (an opaque origin never is).
bool showsFrontEnd(std::string_view shownUrl, std::string_view frontEndOrigin);

// How long a front-end document may take to accept the return before the window is
// navigated natively instead.
inline constexpr std::chrono::milliseconds kFrontEndReplaceWait{2000};

// Sends the window `windowLabel` to `target`, then focuses it. A front-end document shown
// replaces its own location (through its bridge half, so it keeps no back-forward entry);
// any other document, or one that does not take it within kFrontEndReplaceWait, is left
// for a load in a fresh content process, which it can neither see nor stop.
void sendToFrontEnd(App& app, const std::string& windowLabel, const std::string& frontEndOrigin,
                    const std::string& target);

}  // namespace dovra
