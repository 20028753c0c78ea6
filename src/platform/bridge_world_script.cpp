/*
 * Builds the text of JavaScript calls into the bridge's functions, passing each argument through
 * `jsonStringLiteral` so that quotes in it cannot end the string early.
 */
#include "platform/bridge_world_script.h"

#include "support/json_text.h"

namespace dovra::platform {
std::string bridgeWorldScript(BridgeDelivery kind, std::string_view documentToken,
                              std::string_view text) {
  std::string script = kind == BridgeDelivery::Answer ? "window.__shellBridgeAnswer("
                                                      : "window.__shellBridgeNotice(";
  // An answer with token t and text ok gives window.__shellBridgeAnswer("t","ok").
  script += jsonStringLiteral(documentToken);
  script += ',';
  script += jsonStringLiteral(text);
  script += ')';
  return script;
}

std::string bridgeWorldReplaceLocationScript(std::string_view origin, std::string_view target) {
  return "window.__shellBridgeReplaceLocation(" + jsonStringLiteral(origin) + ',' +
         jsonStringLiteral(target) + ')';
}

}  // namespace dovra::platform
