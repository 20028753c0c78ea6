// For backends whose bridge half is a script in a private world: the script that hands a
// delivery to that half (bridge-world.js checks the document token).
#pragma once

#include <string>
#include <string_view>

#include "platform/platform.h"

namespace dovra::platform {

std::string bridgeWorldScript(BridgeDelivery kind, std::string_view documentToken,
                              std::string_view text);

// The script that has the bridge's world replace the top document's location with `target`
// if that document's origin is `origin`; it evaluates to whether it did.
std::string bridgeWorldReplaceLocationScript(std::string_view origin, std::string_view target);

}  // namespace dovra::platform
