#include "bridge/transport_wire.h"

#include <algorithm>
#include <charconv>

#include "support/base64.h"
#include "support/json_nesting.h"

namespace dovra::bridge {
namespace {

// Splits off the next line; false when there is no newline left.
bool nextLine(std::string_view& rest, std::string_view& line) {
  auto end = rest.find('\n');
  if (end == std::string_view::npos) return false;
  line = rest.substr(0, end);
  rest.remove_prefix(end + 1);
  return true;
}

std::optional<uint32_t> parseCallbackNumber(std::string_view text) {
  uint32_t value = 0;
  auto [end, ec] = std::from_chars(text.data(), text.data() + text.size(), value);
  if (ec != std::errc() || end != text.data() + text.size() || text.empty()) return std::nullopt;
  return value;
}

std::optional<std::string> parseCommandName(std::string_view text) {
  // JSON.stringify of a plain name has no escapes: take it as it is.
  if (text.size() >= 2 && text.front() == '"' && text.back() == '"' &&
      text.find('\\') == std::string_view::npos) {
    auto inner = text.substr(1, text.size() - 2);
    if (inner.find('"') == std::string_view::npos) return std::string(inner);
  }
  auto parsed = nlohmann::json::parse(text, nullptr, false);
  if (!parsed.is_string()) return std::nullopt;
  return parsed.get<std::string>();
}

std::optional<Headers> parseHeaders(std::string_view text) {
  Headers headers;
  if (text.empty()) return headers;
  auto parsed = nlohmann::json::parse(text, nullptr, false);
  if (!parsed.is_array()) return std::nullopt;
  for (const auto& pair : parsed) {
    if (!pair.is_array() || pair.size() != 2 || !pair[0].is_string() || !pair[1].is_string())
      return std::nullopt;
    headers.emplace_back(pair[0].get<std::string>(), pair[1].get<std::string>());
  }
  return headers;
}

// A document token is what the bridge's script makes: a few letters and digits.
bool isDocumentToken(std::string_view text) {
  if (text.empty() || text.size() > 64) return false;
  for (char c : text) {
    if (!((c >= '0' && c <= '9') || (c >= 'a' && c <= 'z'))) return false;
  }
  return true;
}

}  // namespace

std::string_view wireKey(std::string_view text) {
  auto end = text.find('\n');
  return end == std::string_view::npos ? text : text.substr(0, end);
}

bool isWireBundle(std::string_view text) {
  auto end = text.find('\n');
  return end != std::string_view::npos && text.substr(end + 1).starts_with("b\n");
}

namespace {

// The lines after the document's URL: callback, error, command, headers, body kind, and
// the body, which is the rest of `rest`.
Result<WireCall, WireError> decodeCallPart(std::string_view rest, WireCall call) {
  std::optional<uint32_t> error;
  auto unreadable = [&](std::string message) {
    return fail(WireError{std::move(message), call.documentToken, error});
  };
  std::string_view line, callbackLine, errorLine;
  bool haveCallback = nextLine(rest, callbackLine);
  bool haveError = haveCallback && nextLine(rest, errorLine);
  error = haveError ? parseCallbackNumber(errorLine) : std::nullopt;
  auto callback = haveCallback ? parseCallbackNumber(callbackLine) : std::nullopt;
  if (!callback) return unreadable("unreadable call: missing callback number");
  if (!error) return unreadable("unreadable call: missing error callback number");
  call.callback = *callback;
  call.error = *error;

  if (!nextLine(rest, line)) return unreadable("unreadable call: missing command name");
  auto command = parseCommandName(line);
  if (!command) return unreadable("unreadable call: missing command name");
  call.command = std::move(*command);

  if (!nextLine(rest, line)) return unreadable("unreadable call: missing headers");
  auto headers = parseHeaders(line);
  if (!headers) return unreadable("unreadable call: headers are not a list of text pairs");
  call.headers = std::move(*headers);

  if (!nextLine(rest, line)) return unreadable("unreadable call: missing body");
  std::string_view body = rest;
  if (line == "j") {
    // Refused before parsing: everything that handles the value later recurses per level.
    if (json_nesting::nestsDeeperThan(body))
      return unreadable("unreadable call: body is nested deeper than " +
                        std::to_string(json_nesting::kMaxDepth) + " levels");
    call.args = nlohmann::json::parse(body, nullptr, false);
    if (call.args.is_discarded()) return unreadable("unreadable call: body is not JSON");
  } else if (line == "b") {
    auto bytes = base64::decode(body);
    if (!bytes) return unreadable("unreadable call: body is not base64");
    call.rawBody = std::move(*bytes);
  } else {
    return unreadable("unreadable call: body is neither JSON nor raw bytes");
  }
  return call;
}

// The lines before the calls: key (not looked at here), route, document token and URL.
Result<WireCall, WireError> decodeHead(std::string_view& rest) {
  std::string_view line;
  auto unreadable = [](std::string message, std::optional<std::string> token = std::nullopt) {
    return fail(WireError{std::move(message), std::move(token), std::nullopt});
  };
  if (!nextLine(rest, line)) return unreadable("unreadable call: missing route");
  WireCall call;
  if (!nextLine(rest, line) || (line != "p" && line != "f" && line != "b"))
    return unreadable("unreadable call: missing route");
  call.route = line == "f" ? Route::Fallback : line == "b" ? Route::Bundle : Route::Primary;

  if (!nextLine(rest, line) || !isDocumentToken(line))
    return unreadable("unreadable call: missing document token");
  call.documentToken = std::string(line);
  if (!nextLine(rest, line) || line.empty())
    return unreadable("unreadable call: missing page origin", call.documentToken);
  call.documentUrl = std::string(line);
  return call;
}

}  // namespace

Result<WireCall, WireError> decodeWireCall(std::string_view text) {
  std::string_view rest = text;
  auto head = decodeHead(rest);
  if (!head) return head;
  if (head->route == Route::Bundle) return fail(WireError{"unreadable call: a bundle", {}, {}});
  return decodeCallPart(rest, std::move(*head));
}

Result<WireBundle, std::string> decodeWireBundle(std::string_view text) {
  std::string_view rest = text;
  auto head = decodeHead(rest);
  if (!head) return fail(head.error().message);
  if (head->route != Route::Bundle) return fail(std::string("unreadable bundle: not a bundle"));
  std::string_view countLine;
  auto count = nextLine(rest, countLine) ? parseCallbackNumber(countLine) : std::nullopt;
  if (!count || *count == 0) return fail(std::string("unreadable bundle: missing call count"));
  // Every call is six lines, the last one ending the text.
  size_t newlines = static_cast<size_t>(std::count(rest.begin(), rest.end(), '\n'));
  if (newlines + 1 != size_t{*count} * 6)
    return fail(std::string("unreadable bundle: the calls do not match their count"));

  WireBundle bundle;
  bundle.documentToken = head->documentToken;
  bundle.calls.reserve(*count);
  for (uint32_t i = 0; i < *count; ++i) {
    // Each part takes exactly its six lines, whatever happened to the call read from them.
    std::string_view part = rest;
    for (int line = 0; line < 6; ++line) {
      auto end = rest.find('\n');
      rest.remove_prefix(end == std::string_view::npos ? rest.size() : end + 1);
    }
    part = part.substr(0, part.size() - rest.size());
    if (!rest.empty()) part.remove_suffix(1);  // the newline that ends this call
    WireCall call;
    call.route = Route::Bundle;
    call.documentToken = head->documentToken;
    call.documentUrl = head->documentUrl;
    bundle.calls.push_back(decodeCallPart(part, std::move(call)));
  }
  return bundle;
}

std::string arrayBufferExpression(std::string_view bytes) {
  std::string out = "new Uint8Array([";
  out.reserve(out.size() + bytes.size() * 4 + 10);
  char digits[4];
  for (size_t i = 0; i < bytes.size(); ++i) {
    if (i > 0) out += ',';
    auto [end, ec] = std::to_chars(digits, digits + sizeof digits, static_cast<uint8_t>(bytes[i]));
    out.append(digits, end);
  }
  out += "]).buffer";
  return out;
}

std::string encodeReply(const CommandOutcome& outcome) {
  if (outcome.ok && outcome.bytes) return "B" + base64::encode(*outcome.bytes);
  std::string out = outcome.ok ? "O" : "E";
  out += jsonText(outcome.value);
  return out;
}

void appendNumberedAnswer(std::string& reply, uint32_t callback, uint32_t error,
                          std::string_view answer) {
  if (!reply.empty()) reply += '\n';
  reply += std::to_string(callback);
  reply += '\n';
  reply += std::to_string(error);
  reply += '\n';
  reply += answer;
}

}  // namespace dovra::bridge
