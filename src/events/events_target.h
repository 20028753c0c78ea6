// Event names and event targets: which names are allowed, how a listener's target and an
// emitter's target match, and how a target travels as JSON between page and native side.
#pragma once

#include <string>
#include <string_view>

#include <nlohmann/json.hpp>

#include "kernel/json_decode.h"
#include "support/result.h"

namespace dovra {

// Whom a listener wants to hear from, or whom an emitter addresses.
struct EventTarget {
  enum class Kind { Any, AnyLabel, App, Window, Webview, WebviewWindow };
  Kind kind = Kind::Any;
  std::string label;  // only for AnyLabel, Window, Webview and WebviewWindow

  static EventTarget any() { return {Kind::Any, {}}; }
  static EventTarget app() { return {Kind::App, {}}; }
  static EventTarget anyLabel(std::string label) { return {Kind::AnyLabel, std::move(label)}; }
  static EventTarget window(std::string label) { return {Kind::Window, std::move(label)}; }
  static EventTarget webview(std::string label) { return {Kind::Webview, std::move(label)}; }
  static EventTarget webviewWindow(std::string label) {
    return {Kind::WebviewWindow, std::move(label)};
  }

  bool hasLabel() const { return kind != Kind::Any && kind != Kind::App; }
  bool operator==(const EventTarget&) const = default;
};

// Letters and digits of any script, plus '-', '/', ':' and '_'; the empty name is allowed.
bool isValidEventName(std::string_view name);

// The rejection reason of the event commands for a bad name (inside "invalid args ...").
inline constexpr std::string_view kEventNameRule =
    "Event name must include only alphanumeric characters, `-`, `/`, `:` and `_`.";
// The error of a native emit with a bad name.
std::string invalidEventNameError(std::string_view name);

// Whether a listener registered with `listener` hears an event raised to `emitted`.
bool targetMatches(const EventTarget& listener, const EventTarget& emitted);

std::string_view kindName(EventTarget::Kind kind);
nlohmann::json toJson(const EventTarget& target);

template <>
struct JsonDecoder<EventTarget> {
  static Result<EventTarget> decode(const nlohmann::json& value);
};

}  // namespace dovra
