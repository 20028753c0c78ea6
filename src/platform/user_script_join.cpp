/*
 * Walks the scripts once, gathers each run of neighbours that agree in world, frames and bridge
 * key, and emits one script per run.
 */
#include "platform/user_script_join.h"

#include <string>
#include <utility>

namespace dovra::platform {
namespace {

bool joinable(const UserScript& a, const UserScript& b) {
  return a.world == b.world && a.mainFrameOnly == b.mainFrameOnly && a.bridgeKey == b.bridgeKey;
}

// One part of a joined script: its own block, whose error does not stop the next part.
void appendPart(std::string& joined, const std::string& source) {
  joined += "try {\n";
  joined += source;
  // The leading newline keeps a source that ends in a line comment from swallowing the closing
  // brace.
  joined += "\n} catch (error) {\n  Promise.reject(error);\n}\n";
}

}  // namespace

std::vector<UserScript> joinUserScripts(std::vector<UserScript> scripts) {
  std::vector<UserScript> joined;
  for (std::size_t start = 0; start < scripts.size();) {
    std::size_t end = start + 1;
    while (end < scripts.size() && joinable(scripts[start], scripts[end])) ++end;
    // A script with no partner passes through unwrapped.
    if (end - start == 1) {
      joined.push_back(std::move(scripts[start]));
    } else {
      // Takes the run's shared settings from its first script, which is moved from here, so its
      // source is read through `run`.
      UserScript run = std::move(scripts[start]);
      std::string source;
      appendPart(source, run.source);
      for (std::size_t i = start + 1; i < end; ++i) appendPart(source, scripts[i].source);
      run.source = std::move(source);
      joined.push_back(std::move(run));
    }
    start = end;
  }
  return joined;
}

}  // namespace dovra::platform
