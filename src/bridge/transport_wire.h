// The bridge's wire format between the bridge's private script and the native side.
//
// A call is one text of lines: the per-launch key, the route ("p" primary, "f" fallback),
// the calling document's token, the calling document's URL, the callback number, the
// error callback number, the command name as a JSON string, the headers as a JSON array of
// [name, value] pairs (or an empty line), the body kind ("j" JSON, "b" raw bytes in
// base64), then the body itself (which may contain newlines).
//
// A bundle carries the calls one document made in one turn of its event loop in one
// message: the key, the route "b", the document's token and URL, the number of calls, then
// each call's lines (callback, error, command, headers, body kind, body), every body on a
// single line. The bridge's script bundles only calls whose page part has exactly those six
// lines.
//
// An answer is "O" + JSON (fulfilled), "E" + JSON (rejected) or "B" + base64 (fulfilled
// with raw bytes), always one line. On the primary route the reply to the message is
// "<callback>\n<error>\n<answer>" (just the answer for a call whose numbers could not be
// read; an empty reply means "no answer"); on the fallback route a script hands the answer
// to the document whose token the call carried. A bundle's reply holds one such
// "<callback>\n<error>\n<answer>" for every call answered while the bundle was handled,
// one after another on their own lines; a call answered later is answered the fallback
// route's way.
#pragma once

#include <cstdint>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include <nlohmann/json.hpp>

#include "kernel/invocation.h"
#include "support/json_text.h"
#include "support/result.h"

namespace dovra::bridge {

enum class Route { Primary, Fallback, Bundle };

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

// The calls of one bundle: each read on its own, so that one unreadable call is refused
// alone (its WireError carries its error callback number when that was readable).
struct WireBundle {
  std::string documentToken;
  std::vector<Result<WireCall, WireError>> calls;
};

// The key line: everything before the first newline.
std::string_view wireKey(std::string_view text);
// Whether the text is a bundle (route line "b").
bool isWireBundle(std::string_view text);

// Reads a whole call text (key line included; the key is not looked at here).
Result<WireCall, WireError> decodeWireCall(std::string_view text);
// Reads a whole bundle text. A bundle whose framing is broken is unreadable as a whole.
Result<WireBundle, std::string> decodeWireBundle(std::string_view text);

// A script expression for an ArrayBuffer holding `bytes`.
std::string arrayBufferExpression(std::string_view bytes);

// The answer text.
std::string encodeReply(const CommandOutcome& outcome);
// One call's answer with its callback numbers, as a primary reply and a bundle's reply
// carry it: "<callback>\n<error>\n<answer>", after a newline when `reply` already holds one.
void appendNumberedAnswer(std::string& reply, uint32_t callback, uint32_t error,
                          std::string_view answer);
// The reply that answers nothing: the page's promise stays pending.
inline constexpr std::string_view kNoAnswer = "";

}  // namespace dovra::bridge
