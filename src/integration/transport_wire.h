// The bridge's wire format between the transport script and the native side.
//
// A call is one text of lines: the per-launch key, the route ("p" primary, "f" fallback),
// the callback number, the error callback number, the command name as a JSON string, the
// headers as a JSON array of [name, value] pairs (or an empty line), the body kind ("j"
// JSON, "b" raw bytes in base64), then the body itself (which may contain newlines).
//
// An answer on the primary route is "O" + JSON (fulfilled), "E" + JSON (rejected) or
// "B" + base64 (fulfilled with raw bytes). On the fallback route the answer is a script
// that calls the bridge's runCallback.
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
  uint32_t callback = 0;
  uint32_t error = 0;
  std::string command;
  Headers headers;
  nlohmann::json args;                 // the JSON body
  std::optional<std::string> rawBody;  // or the raw bytes
};

// Why a call could not be read: the short text the page gets, and the error callback
// number when it was read (the fallback route needs it to answer at all).
struct WireError {
  std::string message;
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

// The answer on the primary route.
std::string encodeReply(const CommandOutcome& outcome);
// The answer on the fallback route: a script that runs the matching callback.
std::string answerScript(uint32_t callback, uint32_t error, const CommandOutcome& outcome);

}  // namespace dovra::bridge
