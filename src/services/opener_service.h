// The "opener" service: opens URLs and files with other applications. Its commands are
// guarded by scopes; the sign-in guard uses `openExternally` directly.
#pragma once

#include <optional>
#include <string>
#include <vector>

#include "kernel/service.h"
#include "services/open_externally.h"
#include "services/opener_scope.h"

namespace dovra {

// Stored by the service's setup step; looked up by the sign-in guard.
struct OpenerState {
  // Whether `*` and `?` in path patterns refuse a leading dot; unset means they do.
  std::optional<bool> requireLiteralLeadingDot;
  // The launchers `openExternally` uses; replaceable so tests can stub them.
  OpenerLaunchers launchers = OpenerLaunchers::forThisPlatform();
};

// The service; with `interceptLinks` it brings the page script that hands "_blank" and
// modified link clicks to "plugin:opener|open_url".
Service makeOpenerService(bool interceptLinks);

// The commands' work, on an explicit scope (the commands pass the scope of their call).
// Each resolves with null or rejects with the error text.
void openUrlInScope(Invocation& invocation, const OpenerState& state, const OpenerScope& scope);
void openPathInScope(Invocation& invocation, const OpenerState& state, const OpenerScope& scope);
void revealItemsInDir(Invocation& invocation);

// "Not allowed to open url <url>[ with <with>]" and the same for paths.
std::string forbiddenUrlText(const std::string& url, const std::optional<std::string>& with);
std::string forbiddenPathText(const std::string& path, const std::optional<std::string>& with);

}  // namespace dovra
