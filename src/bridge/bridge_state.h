// The bridge's shared records, kept as application state: the per-launch key and the
// rules that classify a calling page's origin.
#pragma once

#include "bridge/bridge_key.h"
#include "permissions/custom_schemes.h"
#include "permissions/permission_tables.h"

namespace dovra::bridge {

// The transport's custom URL scheme; the shell serves it itself.
inline constexpr std::string_view kTransportScheme = "ipc";

struct BridgeState {
  BridgeState(BridgeKey launchKey, const url::Url& frontEndUrl) : key(std::move(launchKey)) {
    schemes.add(std::string(kTransportScheme));
    originRules.frontEndUrl = frontEndUrl;
    originRules.customSchemes = &schemes;
  }
  BridgeState(const BridgeState&) = delete;
  BridgeState& operator=(const BridgeState&) = delete;

  BridgeKey key;
  CustomSchemeRegistry schemes;
  OriginRules originRules;
};

}  // namespace dovra::bridge
