/*
 * Decides which event names are accepted, whether a listener's target and an emitted target meet,
 * and how a target is written to and read from JSON. One table of kinds and their JSON names
 * serves the writer, the reader and the reader's error text, so the three stay in step. Writer and
 * reader also share hasLabel(), which settles whether a label is written or required.
 */
#include "events/events_target.h"

#include <array>
#include <cstdint>
#include <utility>

#include "support/utf8.h"
#include "url/icu.h"

namespace dovra {

namespace {

bool isLetterOrDigit(UChar32 c) {
  if (u_isUAlphabetic(c)) return true;
  switch (u_charType(c)) {
    case U_DECIMAL_DIGIT_NUMBER:
    case U_LETTER_NUMBER:
    case U_OTHER_NUMBER:
      return true;
    default:
      return false;
  }
}

// Rows stand in the order the error text lists them. A kind without a row could not be decoded,
// and kindName() would report it as "Any".
constexpr std::array<std::pair<EventTarget::Kind, std::string_view>, 6> kKindNames{{
    {EventTarget::Kind::Any, "Any"},
    {EventTarget::Kind::AnyLabel, "AnyLabel"},
    {EventTarget::Kind::App, "App"},
    {EventTarget::Kind::Window, "Window"},
    {EventTarget::Kind::Webview, "Webview"},
    {EventTarget::Kind::WebviewWindow, "WebviewWindow"},
}};

std::string unknownKind(std::string_view given) {
  std::string text = "unknown variant `";
  text += given;
  text += "`, expected one of ";
  for (size_t i = 0; i < kKindNames.size(); ++i) {
    if (i > 0) text += ", ";
    text += '`';
    text += kKindNames[i].second;
    text += '`';
  }
  return text;
}

}  // namespace

bool isValidEventName(std::string_view name) {
  for (size_t offset = 0; offset < name.size();) {
    // The loop header has no increment: progress relies on this call moving `offset` past the
    // character it decodes.
    auto decoded = utf8::decodeWellFormedAt(name, offset);
    if (!decoded) return false;  // not UTF-8
    auto c = static_cast<UChar32>(*decoded);
    if (c == '-' || c == '/' || c == ':' || c == '_') continue;
    if (!isLetterOrDigit(c)) return false;
  }
  return true;
}

std::string invalidEventNameError(std::string_view name) {
  std::string text = "only alphanumeric, '-', '/', ':', '_' permitted for event names: ";
  text += name;
  return text;
}

bool targetMatches(const EventTarget& listener, const EventTarget& emitted) {
  using Kind = EventTarget::Kind;
  if (listener.kind == Kind::Any || emitted.kind == Kind::Any) return true;
  switch (emitted.kind) {
    case Kind::Any:
      return true;
    case Kind::App:
      return listener.kind == Kind::App;
    case Kind::AnyLabel:
      // Here the emitter leaves the listener's kind open: AnyLabel "main" reaches a Window,
      // Webview or WebviewWindow listener labelled "main", but no App listener.
      return listener.hasLabel() && listener.label == emitted.label;
    case Kind::Window:
    case Kind::Webview:
    case Kind::WebviewWindow:
      // Here the kind counts too: an event to Window "main" reaches Window "main" and AnyLabel
      // "main", but not Webview "main".
      return (listener.kind == Kind::AnyLabel || listener.kind == emitted.kind) &&
             listener.label == emitted.label;
  }
  return false;
}

std::string_view kindName(EventTarget::Kind kind) {
  for (const auto& [candidate, name] : kKindNames) {
    if (candidate == kind) return name;
  }
  return "Any";
}

nlohmann::json toJson(const EventTarget& target) {
  nlohmann::json json = {{"kind", kindName(target.kind)}};
  if (target.hasLabel()) json["label"] = target.label;
  return json;
}

Result<EventTarget> JsonDecoder<EventTarget>::decode(const nlohmann::json& value) {
  if (!value.is_object()) return fail(typeMismatch(value, "an event target"));
  auto kindMember = value.find("kind");
  if (kindMember == value.end()) return fail("missing field `kind`");
  if (!kindMember->is_string()) return fail(typeMismatch(*kindMember, "a target kind"));
  const auto& kindText = kindMember->get_ref<const std::string&>();

  EventTarget target;
  bool known = false;
  for (const auto& [kind, name] : kKindNames) {
    if (name == kindText) {
      target.kind = kind;
      known = true;
    }
  }
  if (!known) return fail(unknownKind(kindText));
  // Any and App are complete without a label; one that was sent along is ignored, not refused.
  if (!target.hasLabel()) return target;

  auto labelMember = value.find("label");
  if (labelMember == value.end()) return fail("missing field `label`");
  if (!labelMember->is_string()) return fail(typeMismatch(*labelMember, "a string"));
  target.label = labelMember->get<std::string>();
  return target;
}

}  // namespace dovra
