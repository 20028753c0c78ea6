/*
 * Builds the JavaScript that records a listener in a page's table, and the JSON text that carries
 * an event to listener ids. The listener script runs inside a function of its own, so its
 * variables do not become page globals.
 */
#include "events/events_scripts.h"

#include <nlohmann/json.hpp>

#include "support/json_text.h"

namespace dovra {

std::string listenScript(std::string_view event, uint32_t listenerId, const EventTarget& target,
                         uint32_t handlerId) {
  std::string tableName = jsonStringLiteral(kListenersObjectName);
  std::string script = "(function () {\n";
  script += "  var table = window[" + tableName + "];\n";
  script += "  if (table === undefined) {\n";
  // Without a prototype, an event named "constructor" finds no inherited property and gets its own
  // entry.
  script += "    table = Object.create(null);\n";
  script += "    Object.defineProperty(window, " + tableName + ", { value: table });\n";
  script += "  }\n";
  script += "  var name = " + jsonStringLiteral(event) + ";\n";
  script += "  var entry = table[name];\n";
  script += "  if (entry === undefined) {\n";
  script += "    entry = Object.create(null);\n";
  script += "    Object.defineProperty(table, name, { value: entry });\n";
  script += "  }\n";
  script += "  Object.defineProperty(entry, " + std::to_string(listenerId) + ", {\n";
  script += "    value: { target: " + toJson(target).dump() +
            ", handlerId: " + std::to_string(handlerId) + " },\n";
  // Without this, defining the same id a second time would throw a TypeError, as the other
  // attributes default to false.
  script += "    configurable: true\n";
  script += "  });\n";
  script += "})();\n";
  return script;
}

std::string deliveryText(std::string_view event, std::string_view payloadJson,
                         const std::vector<uint32_t>& listenerIds) {
  std::string text = "{\"event\":" + jsonStringLiteral(event) + ",\"payload\":";
  // The payload must already be valid JSON: {"x":1} for ids 0 and 4 ends the text with
  // "payload":{"x":1},"ids":[0,4]}.
  text += payloadJson;
  text += ",\"ids\":[";
  for (size_t i = 0; i < listenerIds.size(); ++i) {
    if (i > 0) text += ',';
    text += std::to_string(listenerIds[i]);
  }
  text += "]}";
  return text;
}

}  // namespace dovra
