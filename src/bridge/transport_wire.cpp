/*
 * Takes a page's message apart from the front, line by line, and builds the text of its answers.
 * wireKey looks at the key line, readWireMessage reads the route and document lines, and
 * splitWireBundle cuts a bundle's remainder into parts. readWireCall and readWireCallHead share
 * readCallHead for one part, and decodeWireBody parses headers and body as a separate, later step.
 * Until that step those fields are views, so the message text must outlive the WireMessage, the
 * parts and the WireCall.
 */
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
  // On failure both arguments keep their values; readCallHead relies on this when it measures what
  // is left in `rest`.
  if (end == std::string_view::npos) return false;
  line = rest.substr(0, end);
  rest.remove_prefix(end + 1);
  return true;
}

std::optional<uint32_t> parseCallbackNumber(std::string_view text) {
  uint32_t value = 0;
  auto [end, ec] = std::from_chars(text.data(), text.data() + text.size(), value);
  // from_chars stops at the first character that is not a digit, so "12x" is caught by the end
  // check. "-1" has no digits to read for an unsigned type, and 4294967296 is out of range.
  if (ec != std::errc() || end != text.data() + text.size() || text.empty()) return std::nullopt;
  return value;
}

std::optional<std::string> parseCommandName(std::string_view text) {
  // JSON.stringify of a plain name has no escapes: take it as it is.
  if (text.size() >= 2 && text.front() == '"' && text.back() == '"' &&
      text.find('\\') == std::string_view::npos) {
    auto inner = text.substr(1, text.size() - 2);
    // A quote inside means text like "a","b", which is not one string; it goes on to the parser,
    // which refuses it.
    if (inner.find('"') == std::string_view::npos) return std::string(inner);
  }
  // With exceptions off, broken JSON comes back as a discarded value, which is not a string, so
  // one test covers both cases.
  auto parsed = nlohmann::json::parse(text, nullptr, false);
  if (!parsed.is_string()) return std::nullopt;
  return parsed.get<std::string>();
}

std::optional<Headers> parseHeaders(std::string_view text) {
  Headers headers;
  if (text.empty()) return headers;
  // A list of pairs nests two levels: anything deeper is refused before it is parsed.
  if (json_nesting::nestsDeeperThan(text, 2)) return std::nullopt;
  auto parsed = nlohmann::json::parse(text, nullptr, false);
  if (!parsed.is_array()) return std::nullopt;
  for (const auto& pair : parsed) {
    // The size is checked before pair[0] and pair[1] are touched, since indexing a const array
    // past its end is undefined. One bad pair refuses the whole list.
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
  // No key is longer: a longer first line is cut there, and matches none.
  auto head = text.substr(0, kMaxKeyLineBytes + 1);
  auto end = head.find('\n');
  return end == std::string_view::npos ? head : head.substr(0, end);
}

Result<WireMessage, WireError> readWireMessage(std::string_view text) {
  std::string_view rest = text, line;
  auto unreadable = [](std::string message, std::optional<std::string> token = std::nullopt) {
    return fail(WireError{std::move(message), std::move(token), std::nullopt});
  };
  // Steps over the key line without comparing it.
  if (!nextLine(rest, line)) return unreadable("unreadable call: missing route");
  WireMessage message;
  if (!nextLine(rest, line) || (line != "p" && line != "f" && line != "b"))
    return unreadable("unreadable call: missing route");
  // Any other route was refused above, so the last branch can only be "p".
  message.route = line == "f" ? Route::Fallback : line == "b" ? Route::Bundle : Route::Primary;

  if (!nextLine(rest, line) || !isDocumentToken(line))
    return unreadable("unreadable call: missing document token");
  message.documentToken = line;
  // From here the token is known, and the error carries it so that a fallback call can still be
  // answered.
  if (!nextLine(rest, line) || line.empty())
    return unreadable("unreadable call: missing page origin", std::string(message.documentToken));
  message.documentUrl = line;
  message.calls = rest;
  return message;
}

namespace {

// Reads a call's callback numbers and command name off the front of `rest`.
Result<WireCall, WireError> readCallHead(std::string_view& rest) {
  std::optional<uint32_t> error;
  // Captures `error` by reference, so a refusal carries the error callback number as soon as it
  // has been read.
  auto unreadable = [&](std::string message) {
    return fail(WireError{std::move(message), std::nullopt, error});
  };
  WireCall call;
  std::string_view line, callbackLine, errorLine;
  bool haveCallback = nextLine(rest, callbackLine);
  bool haveError = haveCallback && nextLine(rest, errorLine);
  // Both numbers are read before either is judged: "x" followed by "7" is refused for its callback
  // number, yet the refusal still names error callback 7.
  error = haveError ? parseCallbackNumber(errorLine) : std::nullopt;
  auto callback = haveCallback ? parseCallbackNumber(callbackLine) : std::nullopt;
  if (!callback) return unreadable("unreadable call: missing callback number");
  if (!error) return unreadable("unreadable call: missing error callback number");
  call.callback = *callback;
  call.error = *error;

  if (!nextLine(rest, line)) {
    // A head may be cut off inside the name. 4096 bytes without a newline count as a missing name,
    // while 4097 are already too long whatever follows.
    if (rest.size() > kMaxCommandNameBytes)
      line = rest;  // cut off, and too long either way
    else
      return unreadable("unreadable call: missing command name");
  }
  // Checked before parsing, and counted on the JSON text: its two quotes leave 4094 bytes for a
  // plain name.
  if (line.size() > kMaxCommandNameBytes)
    return unreadable("unreadable call: command name is longer than " +
                      std::to_string(kMaxCommandNameBytes) + " bytes");
  auto command = parseCommandName(line);
  if (!command) return unreadable("unreadable call: missing command name");
  call.command = std::move(*command);
  return call;
}

}  // namespace

// `part` is a copy of the caller's view, so the lines consumed here are not taken from the
// caller's.
Result<WireCall, WireError> readWireCallHead(std::string_view part) { return readCallHead(part); }

Result<WireCall, WireError> readWireCall(std::string_view rest) {
  // Leaves `rest` at the headers line, where the reads below go on.
  auto call = readCallHead(rest);
  if (!call) return call;
  auto unreadable = [&](std::string message) {
    return fail(WireError{std::move(message), std::nullopt, call->error});
  };
  if (!nextLine(rest, call->headers)) return unreadable("unreadable call: missing headers");
  if (!nextLine(rest, call->bodyKind)) return unreadable("unreadable call: missing body");
  // Everything left is the body, newlines included; it may be empty.
  call->body = rest;
  return call;
}

Result<std::vector<std::string_view>, std::string> splitWireBundle(std::string_view rest) {
  std::string_view countLine;
  auto count = nextLine(rest, countLine) ? parseCallbackNumber(countLine) : std::nullopt;
  if (!count || *count == 0) return fail(std::string("unreadable bundle: missing call count"));
  // Every call is six lines, the last one ending the text.
  size_t newlines = static_cast<size_t>(std::count(rest.begin(), rest.end(), '\n'));
  // Two calls are 12 lines, joined by 11 newlines. The count is widened before multiplying so that
  // a large one does not wrap in 32 bits, and the test comes before reserve, so the text's real
  // length bounds the allocation.
  if (newlines + 1 != size_t{*count} * 6)
    return fail(std::string("unreadable bundle: the calls do not match their count"));

  std::vector<std::string_view> parts;
  parts.reserve(*count);
  for (uint32_t i = 0; i < *count; ++i) {
    size_t end = 0;
    // Finds the newline that ends the part's sixth line. The last part has only five, so its
    // search ends at npos and substr takes all that is left.
    for (int line = 0; line < 6 && end != std::string_view::npos; ++line)
      end = rest.find('\n', line == 0 ? 0 : end + 1);
    parts.push_back(rest.substr(0, end));
    // For the last part end + 1 would wrap to 0, so the rest is dropped by its size instead.
    rest.remove_prefix(end == std::string_view::npos ? rest.size() : end + 1);
  }
  return parts;
}

Result<WireBody, std::string> decodeWireBody(const WireCall& call) {
  // Both size limits come before any decoding. A body of exactly 16 MiB passes, and the shift
  // turns 16777216 bytes into the 16 of the message.
  if (call.body.size() > kMaxCallBodyBytes)
    return fail("unreadable call: body is larger than " + std::to_string(kMaxCallBodyBytes >> 20) +
                " MiB");
  if (call.headers.size() > kMaxHeadersBytes)
    return fail("unreadable call: headers are longer than " + std::to_string(kMaxHeadersBytes) +
                " bytes");
  WireBody decoded;
  auto headers = parseHeaders(call.headers);
  if (!headers) return fail(std::string("unreadable call: headers are not a list of text pairs"));
  decoded.headers = std::move(*headers);
  // Only one of the two results is filled: "j" leaves rawBody unset, "b" leaves args null.
  if (call.bodyKind == "j") {
    // Refused before parsing: everything that handles the value later recurses per level.
    if (json_nesting::nestsDeeperThan(call.body))
      return fail("unreadable call: body is nested deeper than " +
                  std::to_string(json_nesting::kMaxDepth) + " levels");
    decoded.args = nlohmann::json::parse(call.body, nullptr, false);
    if (decoded.args.is_discarded()) return fail(std::string("unreadable call: body is not JSON"));
  } else if (call.bodyKind == "b") {
    auto bytes = base64::decode(call.body);
    if (!bytes) return fail(std::string("unreadable call: body is not base64"));
    decoded.rawBody = std::move(*bytes);
  } else {
    return fail(std::string("unreadable call: body is neither JSON nor raw bytes"));
  }
  return decoded;
}

std::string encodeReply(const CommandOutcome& outcome) {
  // Bytes count only for a success; a failed outcome is sent as "E" with its JSON value even if it
  // holds bytes.
  if (outcome.ok && outcome.bytes) return "B" + base64::encode(*outcome.bytes);
  std::string out = outcome.ok ? "O" : "E";
  out += jsonText(outcome.value);
  return out;
}

void appendNumberedAnswer(std::string& reply, uint32_t callback, uint32_t error,
                          std::string_view answer) {
  // The separator goes in front, so the reply neither starts nor ends with an extra newline and
  // each one-line answer takes exactly three lines.
  if (!reply.empty()) reply += '\n';
  reply += std::to_string(callback);
  reply += '\n';
  reply += std::to_string(error);
  reply += '\n';
  reply += answer;
}

}  // namespace dovra::bridge
