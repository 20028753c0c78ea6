// The title of a page's alert, confirm and prompt dialogs. Plain C++, unit-tested on every
// platform.
#pragma once

#include <string>

namespace dovra::platform::cocoa {

// An origin as WebKit reports it: scheme, host, and port (0 for the scheme's default port).
struct DialogOrigin {
  std::string scheme;
  std::string host;
  int port = 0;
};

// The page's own dialogs need no title: the user knows whom they are using. A frame from
// another origin is named, as Safari does ("The page at <host> says:"), so that an
// embedded page cannot pass its words off as the application's. A frame with no host (an
// opaque origin) is said to be embedded. Schemes and hosts are compared without regard to
// case, and a scheme's default port written out equals no port.
std::string pageDialogTitle(bool fromMainFrame, const DialogOrigin& frame,
                            const DialogOrigin& page);

}  // namespace dovra::platform::cocoa
