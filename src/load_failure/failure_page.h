// The page a window shows in place of a document it could not load for a network reason:
// which failures get it, the one sentence that says what happened, and the page itself.
// It is built into the program, never fetched, and holds no script but its reload button.
#pragma once

#include <string>
#include <string_view>

#include "platform/platform.h"

namespace dovra::load_failure {

// Whether a failed main-frame load of this kind shows the page: the network and TLS
// failures do; a load ended on purpose (or failing for any other reason) does not.
bool showsFailurePage(platform::LoadErrorKind kind);

// What happened, in one plain sentence. `host` is shown as text; `offline` is whether the
// system reports no network at all.
std::string failureSentence(platform::LoadErrorKind kind, std::string_view host, bool offline);

// `text` with the characters HTML gives a meaning escaped, for use as element content or
// a quoted attribute value.
std::string escapeHtml(std::string_view text);

// Whether the window tries the load again by itself while it shows the page.
enum class Retrying { ByItself, OnlyWhenAsked };

// The whole page: `productName` as its heading, `sentence` below it, a "Try again" button
// that reloads (which loads the failed URL again) and, when it does, a note that it
// retries by itself. Both texts are escaped here.
std::string failurePageHtml(std::string_view productName, std::string_view sentence,
                            Retrying retrying = Retrying::ByItself);

}  // namespace dovra::load_failure
