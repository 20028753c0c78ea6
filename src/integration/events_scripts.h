// The scripts the native side runs in a page for events: registering a page listener in
// the page's listener table, and handing an event to the page's delivery function.
#pragma once

#include <cstdint>
#include <string>
#include <string_view>
#include <vector>

#include "integration/events_target.h"

namespace dovra {

inline constexpr std::string_view kListenersObjectName =
    "__internal_unstable_listeners_object_id__";
inline constexpr std::string_view kListenersFunctionName =
    "__internal_unstable_listeners_function_id__";

// Creates the listener table and its entry for `event` when missing (prototype-less,
// non-writable) and defines the listener `listenerId` in it (configurable, so that the same
// id can be defined again).
std::string listenScript(std::string_view event, uint32_t listenerId, const EventTarget& target,
                         uint32_t handlerId);

// Calls the page's delivery function, when present, with {event, payload} and the ids.
// `event` must be a valid event name: it is written between single quotes as it stands.
// `payloadJson` is JSON text and becomes a literal of the script.
std::string deliveryScript(std::string_view event, std::string_view payloadJson,
                           const std::vector<uint32_t>& listenerIds);

}  // namespace dovra
