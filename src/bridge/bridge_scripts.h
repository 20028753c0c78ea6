// The bridge's own scripts for one web view, in injection order: its private half (for
// the bridge's own script world, holding the key; a backend that carries calls natively
// takes only the key), then in the page's world the fallback
// message object, the bridge object, the transport, the metadata and the core bundle.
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
