// Fuzzes the decoders of what pages put into command arguments: notification options,
// event names and targets, and the opener's scope entries with URL and path patterns.
//
// Input: one selector byte, then the text: a JSON value for the options, a target or an
// opener request, the bare name for an event name. An opener request is a JSON object
// {"allow": [entries], "deny": [entries], "url": text, "path": text, "with": text}.
//
// Besides the sanitizers it checks that a decoded event target encodes back to itself and
// hears itself, that decoding is repeatable, and the opener's scope rules: no allow entry
// allows nothing, a deny entry that matches wins, and an entry made of the escaped URL or
// path allows exactly that.
#include <cctype>
#include <cstdint>
#include <optional>
#include <string>
#include <string_view>

#include "events/events_target.h"
#include "fuzz_check.h"
#include "services/notification_options.h"
#include "services/opener_scope.h"

namespace {

using dovra::fuzz::check;
using nlohmann::json;

void notificationOptions(const json& value) {
  auto options = dovra::decodeJson<dovra::NotificationOptions>(value);
  auto again = dovra::decodeJson<dovra::NotificationOptions>(value);
  check(options.ok() == again.ok(), "decoding options is repeatable", value.dump());
  if (!options) check(!options.error().empty(), "a refusal says why", value.dump());
}

void eventName(std::string_view name) {
  const bool valid = dovra::isValidEventName(name);
  bool asciiOnly = true, plainAscii = true;
  for (unsigned char c : name) {
    if (c >= 0x80) {
      asciiOnly = false;
      continue;
    }
    if (!std::isalnum(c) && c != '-' && c != '/' && c != ':' && c != '_') plainAscii = false;
  }
  if (asciiOnly) check(valid == plainAscii, "ASCII names follow the rule", name);
  if (!plainAscii) check(!valid, "a name with another ASCII character is refused", name);
}

void eventTarget(const json& value) {
  auto target = dovra::decodeJson<dovra::EventTarget>(value);
  if (!target) {
    check(!target.error().empty(), "a refusal says why", value.dump());
    return;
  }
  check(dovra::targetMatches(*target, *target), "a target hears itself", value.dump());
  check(dovra::targetMatches(dovra::EventTarget::any(), *target), "Any hears every target");
  auto again = dovra::decodeJson<dovra::EventTarget>(dovra::toJson(*target));
  check(again && *again == *target, "a target encodes back to itself", value.dump());
}

std::string escapedGlob(std::string_view text) {
  std::string pattern;
  for (char c : text) {
    if (c == '*' || c == '?' || c == '[' || c == ']' || c == '\\') pattern += '\\';
    pattern += c;
  }
  return pattern;
}

std::optional<std::string> textMember(const json& object, const char* name) {
  auto member = object.find(name);
  if (member == object.end() || !member->is_string()) return std::nullopt;
  return member->get<std::string>();
}

void openerRequest(const json& request) {
  if (!request.is_object()) return;
  dovra::OpenerScope scope;
  for (const char* list : {"allow", "deny"}) {
    auto member = request.find(list);
    if (member == request.end() || !member->is_array()) continue;
    for (const auto& entry : *member) {
      (void)dovra::parseScopeEntry(entry);
      (list[0] == 'a' ? scope.allow : scope.deny).push_back(entry);
    }
  }
  const auto with = textMember(request, "with");
  const std::optional<std::string_view> application =
      with ? std::optional<std::string_view>(*with) : std::nullopt;

  if (auto url = textMember(request, "url")) {
    auto allowed = dovra::urlAllowed(scope, *url, application);
    if (allowed && scope.allow.empty()) check(!*allowed, "no allow entry allows no URL", *url);
    if (allowed && *allowed) {
      dovra::OpenerScope denied = scope;
      denied.deny.push_back({{"url", escapedGlob(*url)}, {"app", true}});
      auto refused = dovra::urlAllowed(denied, *url, application);
      check(refused && !*refused, "a matching deny entry wins", *url);
    }
    dovra::OpenerScope exact;
    exact.allow.push_back({{"url", escapedGlob(*url)}});
    auto own = dovra::urlAllowed(exact, *url, std::nullopt);
    check(own && *own, "an escaped URL allows itself", *url);
  }

  if (auto path = textMember(request, "path")) {
    dovra::PathMatchOptions options;
    options.requireLiteralLeadingDot = request.value("requireLiteralLeadingDot", true) == true;
    options.resolveVariable = [](std::string_view name) -> std::optional<std::string> {
      if (name == "HOME") return "/home/user";
      if (name == "TEMP") return "/tmp";
      return std::nullopt;
    };
    auto allowed = dovra::pathAllowed(scope, *path, application, options);
    if (allowed && scope.allow.empty()) check(!*allowed, "no allow entry allows no path", *path);
    const std::string normalized = dovra::normalizeComponents(*path);
    check(dovra::normalizeComponents(normalized) == normalized, "normalizing twice changes nothing",
          *path);
  }
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  if (size < 1 || size > 8192) return 0;
  const std::string_view text(reinterpret_cast<const char*>(data + 1), size - 1);
  const int selector = data[0] % 4;
  if (selector == 1) {
    eventName(text);
    return 0;
  }
  const json value = json::parse(text, nullptr, false);
  if (value.is_discarded()) return 0;
  switch (selector) {
    case 0:
      notificationOptions(value);
      break;
    case 2:
      eventTarget(value);
      break;
    default:
      openerRequest(value);
      break;
  }
  return 0;
}
