// The scripts the native side runs in a page for events: registering a page listener in
// the page's listener table, and handing an event to the delivery function of the document
// that listens.
#pragma once

#include <cstdint>
#include <string>
#include <string_view>
#include <vector>

#include "events/events_target.h"

namespace dovra {

inline constexpr std::string_view kListenersObjectName =
    "__internal_unstable_listeners_object_id__";

// Creates the listener table and its entry for `event` when missing (prototype-less,
// non-writable) and defines the listener `listenerId` in it (configurable, so that the same
// id can be defined again).
std::string listenScript(std::string_view event, uint32_t listenerId, const EventTarget& target,
                         uint32_t handlerId);

// One event for the listeners `listenerIds` of one document: the JSON text
// {"event": <name>, "payload": <payload>, "ids": [...]}. `payloadJson` is JSON text and is
// written into it as it stands. The bridge's script hands it to the document's delivery
// function.
std::string deliveryText(std::string_view event, std::string_view payloadJson,
                         const std::vector<uint32_t>& listenerIds);

}  // namespace dovra
