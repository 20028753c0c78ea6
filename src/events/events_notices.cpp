/*
 * Builds by concatenation the JSON texts that tell a document about a new listener or a raised
 * event.
 */
#include "events/events_notices.h"

#include <nlohmann/json.hpp>

#include "support/json_text.h"

namespace dovra {

// Listener 3 with handler 7 for "a" gives {"event":"a","id":3,"target":...,"handlerId":7}.
std::string listenNotice(std::string_view event, uint32_t listenerId, const EventTarget& target,
                         uint32_t handlerId) {
  std::string text = "{\"event\":" + jsonStringLiteral(event);
  text += ",\"id\":" + std::to_string(listenerId);
  text += ",\"target\":" + toJson(target).dump();
  text += ",\"handlerId\":" + std::to_string(handlerId) + "}";
  return text;
}

std::string deliveryText(std::string_view event, std::string_view payloadJson,
                         const std::vector<uint32_t>& listenerIds) {
  std::string text = "{\"event\":" + jsonStringLiteral(event) + ",\"payload\":";
  // Appended without parsing or quoting, so an empty or malformed payload would make the whole
  // text invalid JSON.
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
