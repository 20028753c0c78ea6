#include "platform/bridge_world_script.h"

#include <nlohmann/json.hpp>

namespace dovra::platform {
namespace {

// A JS string literal; text that is not UTF-8 is repaired rather than refused.
std::string stringLiteral(std::string_view text) {
  return nlohmann::json(std::string(text))
      .dump(-1, ' ', false, nlohmann::json::error_handler_t::replace);
}

}  // namespace

std::string bridgeWorldScript(BridgeDelivery kind, std::string_view documentToken,
                              std::string_view text) {
  std::string script =
      kind == BridgeDelivery::Answer ? "window.__shellBridgeAnswer(" : "window.__shellBridgeEvent(";
  script += stringLiteral(documentToken);
  script += ',';
  script += stringLiteral(text);
  script += ')';
  return script;
}

}  // namespace dovra::platform
