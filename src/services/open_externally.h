// Opening a URL or a file with another application: the user's default handler, or an
// application the caller names.
#pragma once

#include <optional>
#include <string>
#include <string_view>

#include "services/launcher.h"
#include "support/result.h"

namespace dovra {

// How this platform hands a target to other applications.
struct OpenerLaunchers {
  // Opens a target with the default handler; started detached with the target alone.
  std::string defaultHandler;
  // When set, a named application is opened through this tool as `tool target -a app`;
  // when unset, the application itself is started with the target.
  std::optional<std::string> applicationTool;

  static OpenerLaunchers forThisPlatform();
};

// The launch that opens `target`, with `application` or the default handler. The
// application "inAppBrowser" counts as no application.
LaunchRequest openRequest(const OpenerLaunchers& launchers, std::string_view target,
                          std::optional<std::string_view> application);

// Opens `target`; a target that begins with "-" is refused (it would be read as an option).
// The default handler, and a named application started itself (Linux), are started
// detached: the call succeeds as soon as the program has started (a program that cannot be
// found or executed is an error) and never waits for it to end. Through the application
// tool (macOS `open -a`), which hands the target over and exits, the call waits for the
// tool and fails on its non-zero exit status. Callable from any thread.
Status openExternally(std::string_view target, std::optional<std::string_view> application = {},
                      const OpenerLaunchers& launchers = OpenerLaunchers::forThisPlatform());

}  // namespace dovra
