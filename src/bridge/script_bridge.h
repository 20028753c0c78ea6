// The bridge as the shell sees it: the scripts every web view gets first, and the
// command traffic of each window.
#pragma once

#include "bridge/bridge_dispatch.h"
#include "kernel/app.h"
#include "support/flood_log.h"

namespace dovra::bridge {

class ScriptBridge final : public BridgeHost {
 public:
  ScriptBridge(App& app, const BridgeState& state)
      : app_(app), state_(state), dispatcher_(app, state) {}

  std::vector<platform::UserScript> initScripts(const std::string& windowLabel) override;
  void onScriptMessage(const std::string& windowLabel, platform::ScriptMessage message) override;
  std::optional<std::string> judgeCallHead(const std::string& windowLabel,
                                           std::string_view head) override;
  void onSchemeRequest(const std::string& windowLabel, platform::SchemeRequest request) override;

 private:
  App& app_;
  const BridgeState& state_;
  CallDispatcher dispatcher_;
  FloodLog frameLog_{"dovra: ", "messages from frames dropped"};
  FloodLog failurePageLog_{"dovra: ", "calls refused while the failed-load page shows"};
};

}  // namespace dovra::bridge
