// What the native side hands the bridge script of the one document that listens: a
// listener to record in that document's listener table, and an event for its listeners.
// Both are JSON texts, sent as page notices (kernel/page_notice.h) to that document alone.
#pragma once

#include <cstdint>
#include <string>
#include <string_view>
#include <vector>

#include "events/events_target.h"

namespace dovra {

inline constexpr std::string_view kListenersObjectName =
    "__internal_unstable_listeners_object_id__";

// The listener `listenerId` for the document's listener table:
// {"event": <name>, "id": <listenerId>, "target": <target>, "handlerId": <handlerId>}. The
// bridge script creates the table and its entry for the event when missing
// (prototype-less, non-writable) and defines the listener in it (configurable, so that the
// same id can be defined again).
std::string listenNotice(std::string_view event, uint32_t listenerId, const EventTarget& target,
                         uint32_t handlerId);

// One event for the listeners `listenerIds` of one document: the JSON text
// {"event": <name>, "payload": <payload>, "ids": [...]}. `payloadJson` is JSON text and is
// written into it as it stands. The bridge script hands it to the document's delivery
// function.
std::string deliveryText(std::string_view event, std::string_view payloadJson,
                         const std::vector<uint32_t>& listenerIds);

}  // namespace dovra
