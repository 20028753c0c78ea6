// The bridge's own page scripts for one web view, in injection order: the fallback
// message object, the bridge object, the transport (holding the key), the metadata and
// the core bundle.
#pragma once

#include <string>
#include <vector>

#include "platform/platform.h"

namespace dovra {
struct SecuritySettings;
}

namespace dovra::bridge {

class BridgeKey;

std::vector<platform::UserScript> bridgeScripts(const BridgeKey& key,
                                                const std::string& windowLabel,
                                                const std::string& webviewLabel,
                                                const SecuritySettings& security);

}  // namespace dovra::bridge
