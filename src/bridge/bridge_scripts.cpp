/*
 * Builds the scripts for one web view by putting values into the placeholders of fixed script
 * texts. Labels, pattern name and key pass through jsonString first, so quotes and backslashes in
 * them arrive as a valid string literal. The key goes into the first script alone, both in its
 * source and in its bridgeKey field.
 */
#include "bridge/bridge_scripts.h"

#include <nlohmann/json.hpp>

#include "bridge/bridge_key.h"
#include "kernel/settings.h"
#include "page_scripts.h"

namespace dovra::bridge {
namespace {

// Replaces the one occurrence of `placeholder` in `script`.
std::string fill(std::string_view script, std::string_view placeholder, std::string_view value) {
  std::string out(script);
  auto at = out.find(placeholder);
  // A script without the placeholder comes back unchanged and without an error, so a placeholder's
  // spelling here and in the script text must change together.
  if (at != std::string::npos) out.replace(at, placeholder.size(), value);
  return out;
}

std::string jsonString(const std::string& text) { return nlohmann::json(text).dump(); }

}  // namespace

std::vector<platform::UserScript> bridgeScripts(const BridgeKey& key,
                                                const std::string& windowLabel,
                                                const std::string& webviewLabel,
                                                const SecuritySettings& security) {
  std::string metadata = fill(scripts::metadata, "__SHELL_WINDOW_LABEL__", jsonString(windowLabel));
  metadata = fill(metadata, "__SHELL_WEBVIEW_LABEL__", jsonString(webviewLabel));

  // This placeholder is itself a script comment; with freezing off it is replaced by nothing.
  std::string core = fill(scripts::core_bundle, "/*__SHELL_FREEZE_PROTOTYPE__*/",
                          security.freezeObjectPrototype ? "Object.freeze(Object.prototype);" : "");
  core = fill(core, "__SHELL_PATTERN_NAME__", jsonString(security.bridgePattern));

  platform::UserScript privateHalf;
  privateHalf.source = fill(scripts::bridge_world, "__SHELL_INVOKE_KEY__", jsonString(key.text()));
  privateHalf.world = platform::ScriptWorld::Bridge;
  privateHalf.bridgeKey = key.text();
  // Sets only the source; world and bridgeKey keep their defaults.
  auto page = [](std::string source) {
    platform::UserScript script;
    script.source = std::move(source);
    return script;
  };
  return {
      std::move(privateHalf),
      page(std::string(scripts::ipc_fallback)),
      page(std::string(scripts::bridge_object)),
      page(std::string(scripts::transport)),
      page(std::move(metadata)),
      page(std::move(core)),
  };
}

}  // namespace dovra::bridge
