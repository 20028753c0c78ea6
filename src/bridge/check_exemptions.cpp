/*
 * Recognises the calls that skip the permission check by comparing text, without parsing JSON. One
 * test looks at the command name, the page's origin and the manifest; the other demands an exact
 * command and body before it takes the headers line apart, and builds the parsed form itself.
 */
#include "bridge/check_exemptions.h"

#include <algorithm>

#include "bridge/channel.h"
#include "support/headers.h"

namespace dovra::bridge {
namespace {

bool isChannelId(std::string_view text) {
  // Only the form is checked here. Twenty nines pass, but exceed 64 bits and are refused when the
  // fetch converts them.
  return !text.empty() && text.size() <= kMaxChannelIdDigits &&
         std::all_of(text.begin(), text.end(), [](char c) { return c >= '0' && c <= '9'; });
}

// The one header the fetch reads, as the bridge's script writes it:
// [["Shell-Channel-Id","<digits>"]]. Nothing longer than that is looked at.
std::optional<Headers> channelIdHeader(std::string_view line) {
  // No headers is an accepted form; the fetch itself then rejects the call for lacking the id.
  if (line.empty() || line == "[]") return Headers{};
  constexpr std::string_view kOpen = "[[\"";
  constexpr std::string_view kBetween = "\",\"";
  constexpr std::string_view kClose = "\"]]";
  // This comes to 3 + 16 + 3 + 20 + 3 = 45 characters.
  constexpr size_t kLongest = kOpen.size() + kChannelIdHeader.size() + kBetween.size() +
                              kMaxChannelIdDigits + kClose.size();
  if (line.size() > kLongest || !line.starts_with(kOpen) || !line.ends_with(kClose))
    return std::nullopt;
  // In [["]] one quote serves both ends, so the length wraps below zero; substr then cuts it to
  // the remaining text, and the name comparison refuses it.
  line = line.substr(kOpen.size(), line.size() - kOpen.size() - kClose.size());
  auto name = line.substr(0, kChannelIdHeader.size());
  if (!equalsIgnoringAsciiCase(name, kChannelIdHeader)) return std::nullopt;
  line.remove_prefix(name.size());
  if (!line.starts_with(kBetween)) return std::nullopt;
  auto id = line.substr(kBetween.size());
  if (!isChannelId(id)) return std::nullopt;
  return Headers{{std::string(name), std::string(id)}};
}

}  // namespace

bool isExemptApplicationCommand(const WireCall& call, const PageOrigin& origin,
                                const PermissionTables& tables) {
  return !std::string_view(call.command).starts_with("plugin:") && origin.isLocal() &&
         !hasAppManifest(tables);
}

std::optional<WireBody> exemptChannelFetch(const WireCall& call) {
  if (call.command != kChannelFetchCommand || call.bodyKind != "j") return std::nullopt;
  if (call.body != "{}" && call.body != "null") return std::nullopt;
  auto headers = channelIdHeader(call.headers);
  if (!headers) return std::nullopt;
  WireBody body;
  body.headers = std::move(*headers);
  // The two bodies stay distinct: "{}" becomes an empty object and "null" a JSON null.
  body.args = call.body == "{}" ? nlohmann::json::object() : nlohmann::json();
  return body;
}

}  // namespace dovra::bridge
