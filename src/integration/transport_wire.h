// The bridge's wire format between the bridge's private script and the native side.
//
// A call is one text of lines: the per-launch key, the route ("p" primary, "f" fallback),
// the calling document's token, the calling document's URL, the callback number, the
// error callback number, the command name as a JSON string, the headers as a JSON array of
// [name, value] pairs (or an empty line), the body kind ("j" JSON, "b" raw bytes in
// base64), then the body itself (which may contain newlines).
//
// An answer is "O" + JSON (fulfilled), "E" + JSON (rejected) or "B" + base64 (fulfilled
// with raw bytes). On the primary route it is the reply to the message (an empty reply
// means "no answer"); on the fallback route a script hands it to the document whose token
// the call carried.
#pragma once

#include <cstdint>
#include <optional>
#include <string>
#include <string_view>

#include <nlohmann/json.hpp>

#include "integration/invocation.h"
#include "support/result.h"

namespace dovra::bridge {

enum class Route { Primary, Fallback };

struct WireCall {
  Route route = Route::Primary;
  std::string documentToken;
  std::string documentUrl;
  uint32_t callback = 0;
  uint32_t error = 0;
  std::string command;
  Headers headers;
  nlohmann::json args;                 // the JSON body
  std::optional<std::string> rawBody;  // or the raw bytes
};

// Why a call could not be read: the short text the page gets, and the document token and
// error callback number when they were read (the fallback route needs both to answer).
struct WireError {
  std::string message;
  std::optional<std::string> documentToken;
  std::optional<uint32_t> errorCallback;
};

// The key line: everything before the first newline.
std::string_view wireKey(std::string_view text);

// Reads a whole call text (key line included; the key is not looked at here).
Result<WireCall, WireError> decodeWireCall(std::string_view text);

// JSON text of a value; text that is not valid UTF-8 is repaired, never an error.
std::string jsonText(const nlohmann::json& value);
// A script expression for an ArrayBuffer holding `bytes`.
std::string arrayBufferExpression(std::string_view bytes);

// The answer text.
std::string encodeReply(const CommandOutcome& outcome);
// The reply that answers nothing: the page's promise stays pending.
inline constexpr std::string_view kNoAnswer = "";
// The answer on the fallback route: a script for the bridge's private world that hands
// `reply` to the document with `documentToken`, if that document is still there.
std::string answerScript(std::string_view documentToken, uint32_t callback, uint32_t error,
                         std::string_view reply);

}  // namespace dovra::bridge
