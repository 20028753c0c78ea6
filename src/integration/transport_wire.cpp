/*
 * Turns the text of a call into a WireCall, and a command's outcome into the text or script that
 * answers it. decodeWireCall() peels lines off the front of one view, so the order of its reads is
 * the order of the format, and the first line that does not fit ends the decoding. On the way back
 * encodeReply() makes the answer text, and answerScript() wraps such a text in a script call,
 * using jsonText() to quote it.
 */
#include "integration/transport_wire.h"

#include <charconv>

#include "integration/transport_base64.h"
#include "support/json_nesting.h"

namespace dovra::bridge {
namespace {

// Splits off the next line; false when there is no newline left.
bool nextLine(std::string_view& rest, std::string_view& line) {
  auto end = rest.find('\n');
  if (end == std::string_view::npos) return false;
  line = rest.substr(0, end);
  // An empty line still counts as a line: "\nx" gives "" and leaves "x". The empty headers line
  // depends on this. Without a newline, `rest` stays untouched.
  rest.remove_prefix(end + 1);
  return true;
}

std::optional<uint32_t> parseCallbackNumber(std::string_view text) {
  uint32_t value = 0;
  auto [end, ec] = std::from_chars(text.data(), text.data() + text.size(), value);
  // The whole text has to be the number: "12" gives 12, while "12a", "-1", an empty text and
  // 4294967296, one past the 32-bit range, are refused.
  if (ec != std::errc() || end != text.data() + text.size() || text.empty()) return std::nullopt;
  return value;
}

std::optional<std::string> parseCommandName(std::string_view text) {
  // JSON.stringify of a plain name has no escapes: take it as it is.
  if (text.size() >= 2 && text.front() == '"' && text.back() == '"' &&
      text.find('\\') == std::string_view::npos) {
    auto inner = text.substr(1, text.size() - 2);
    // A quote inside, as in "a"b", is left to the parser below, which refuses it.
    if (inner.find('"') == std::string_view::npos) return std::string(inner);
  }
  // With exceptions off, bad JSON comes back as a discarded value, which is not a string and so
  // fails the next test.
  auto parsed = nlohmann::json::parse(text, nullptr, false);
  if (!parsed.is_string()) return std::nullopt;
  return parsed.get<std::string>();
}

std::optional<Headers> parseHeaders(std::string_view text) {
  Headers headers;
  // An empty line means no headers and succeeds; nullopt is kept for a line that cannot be read.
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

Result<WireCall, WireError> decodeWireCall(std::string_view text) {
  std::optional<std::string> token;
  std::optional<uint32_t> error;
  // Captures `token` and `error` by reference, so each failure reports what had been read by then:
  // a missing page origin carries the token alone, a bad command name carries both.
  auto unreadable = [&](std::string message) {
    return fail(WireError{std::move(message), token, error});
  };

  std::string_view rest = text, line;
  // This is the key line; it is skipped here.
  if (!nextLine(rest, line)) return unreadable("unreadable call: missing route");
  WireCall call;
  if (!nextLine(rest, line) || (line != "p" && line != "f"))
    return unreadable("unreadable call: missing route");
  call.route = line == "f" ? Route::Fallback : Route::Primary;

  if (!nextLine(rest, line) || !isDocumentToken(line))
    return unreadable("unreadable call: missing document token");
  token = std::string(line);
  call.documentToken = *token;
  if (!nextLine(rest, line) || line.empty())
    return unreadable("unreadable call: missing page origin");
  call.documentUrl = std::string(line);

  std::string_view callbackLine, errorLine;
  bool haveCallback = nextLine(rest, callbackLine);
  bool haveError = haveCallback && nextLine(rest, errorLine);
  // The error number is stored before the callback number is checked, so that a call with a bad
  // callback number still reports where its error can go.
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
  if (line == "j") {
    // Refused before parsing: everything that handles the value later recurses per level.
    if (json_nesting::nestsDeeperThan(rest))
      return unreadable("unreadable call: body is nested deeper than " +
                        std::to_string(json_nesting::kMaxDepth) + " levels");
    // `rest` is now the whole body, newlines included. The text null is a valid body; an empty one
    // is not JSON and is refused below.
    call.args = nlohmann::json::parse(rest, nullptr, false);
    if (call.args.is_discarded()) return unreadable("unreadable call: body is not JSON");
  } else if (line == "b") {
    auto bytes = base64Decode(rest);
    if (!bytes) return unreadable("unreadable call: body is not base64");
    call.rawBody = std::move(*bytes);
  } else {
    return unreadable("unreadable call: body is neither JSON nor raw bytes");
  }
  return call;
}

std::string jsonText(const nlohmann::json& value) {
  // Compact output with non-ASCII text left as UTF-8. The replace handler puts U+FFFD where bytes
  // are invalid; the default handler would throw.
  return value.dump(-1, ' ', false, nlohmann::json::error_handler_t::replace);
}

std::string arrayBufferExpression(std::string_view bytes) {
  std::string out = "new Uint8Array([";
  // Each byte needs at most three digits and a comma, and the closing text fits in the last 10.
  // The bytes 01 FF become new Uint8Array([1,255]).buffer.
  out.reserve(out.size() + bytes.size() * 4 + 10);
  char digits[4];
  for (size_t i = 0; i < bytes.size(); ++i) {
    if (i > 0) out += ',';
    // Plain char may be signed, so without the cast the byte FF could be written as -1.
    auto [end, ec] = std::to_chars(digits, digits + sizeof digits, static_cast<uint8_t>(bytes[i]));
    out.append(digits, end);
  }
  out += "]).buffer";
  return out;
}

std::string encodeReply(const CommandOutcome& outcome) {
  // Bytes count only for a success; a failed outcome sends its value. The leading letter also
  // keeps a reply from ever being the empty kNoAnswer.
  if (outcome.ok && outcome.bytes) return "B" + base64Encode(*outcome.bytes);
  std::string out = outcome.ok ? "O" : "E";
  out += jsonText(outcome.value);
  return out;
}

std::string answerScript(std::string_view documentToken, uint32_t callback, uint32_t error,
                         std::string_view reply) {
  std::string script = "window.__shellBridgeAnswer(";
  script += jsonText(std::string(documentToken));
  script += ',';
  script += std::to_string(callback);
  script += ',';
  script += std::to_string(error);
  script += ',';
  // The reply is quoted once more as a string literal, so O{"a":1} is passed as "O{\"a\":1}" and
  // the receiver gets the same text that encodeReply() made.
  script += jsonText(std::string(reply));
  script += ')';
  return script;
}

}  // namespace dovra::bridge
