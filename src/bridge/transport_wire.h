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
// A call is read in the order it is judged: first the lines that route it (key, route,
// document; readWireMessage), then its callback numbers and command name, all the
// permission check and a refusal need (readWireCall); its headers and body are decoded
// only once the call is allowed (decodeWireBody). A refused call costs no more than finding
// its line ends, however large its body.
//
// An answer is "O" + JSON (fulfilled), "E" + JSON (rejected) or "B" + base64 (fulfilled
// with raw bytes), always one line. On the primary route the reply to the message is
// "<callback>\n<error>\n<answer>" (just the answer for a call whose numbers could not be
// read; an empty reply means "no answer"); on the fallback route the answer is handed to
// the document whose token the call carried. A bundle's reply holds one such
// "<callback>\n<error>\n<answer>" for every call answered while the bundle was handled,
// one after another on their own lines; a call answered later is answered the fallback
// route's way.
#pragma once

#include <cstddef>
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

// The most a call's body may hold, as it travels (base64 for bytes): larger calls are
// refused unread.
inline constexpr size_t kMaxCallBodyBytes = size_t{16} << 20;
// The longest command name read: every real one is a few dozen characters.
inline constexpr size_t kMaxCommandNameBytes = 4096;
// The longest headers line decoded (the JSON list of pairs): the only header a command reads
// is a channel's item number.
inline constexpr size_t kMaxHeadersBytes = size_t{64} << 10;
// The longest key line looked at: the key is 20 characters.
inline constexpr size_t kMaxKeyLineBytes = 64;

// Why a call could not be read: the short text the page gets, and the document token and
// error callback number when they were read (the fallback route needs both to answer).
struct WireError {
  std::string message;
  std::optional<std::string> documentToken;
  std::optional<uint32_t> errorCallback;
};

// The lines every message starts with, after the key: the route and the calling
// document. `calls` is the rest: one call's part, or a bundle's count and parts. Views into
// the message text.
struct WireMessage {
  Route route = Route::Primary;
  std::string_view documentToken;
  std::string_view documentUrl;
  std::string_view calls;
};

// One call read as far as routing, the permission check and a refusal need: its callback
// numbers and command name. Headers and body are still the text they came as (views into
// the message text).
struct WireCall {
  uint32_t callback = 0;
  uint32_t error = 0;
  std::string command;
  std::string_view headers;
  std::string_view bodyKind;
  std::string_view body;
};

// A call's headers and body, decoded.
struct WireBody {
  Headers headers;
  nlohmann::json args;                 // the JSON body
  std::optional<std::string> rawBody;  // or the raw bytes
};

// The key line: everything before the first newline, at most kMaxKeyLineBytes + 1 bytes of
// it (so a longer line matches no key, and finding it reads no further).
std::string_view wireKey(std::string_view text);

// Reads the route and document lines of a whole message (key line included; the key is not
// looked at here).
Result<WireMessage, WireError> readWireMessage(std::string_view text);
// Reads one call's part (a lone call's `calls`, or one part of a bundle). Its error carries
// the error callback number when that was read, never the document token.
Result<WireCall, WireError> readWireCall(std::string_view part);
// Reads only the callback numbers and command name of one call's part: all that judging it
// needs. `part` may end after the command name's line (a large call's head, see
// CallDispatcher::judgeHead); its headers and body are left as they are.
Result<WireCall, WireError> readWireCallHead(std::string_view part);
// A bundle's parts, one view each, from its `calls`. A bundle whose framing is broken is
// unreadable as a whole.
Result<std::vector<std::string_view>, std::string> splitWireBundle(std::string_view calls);
// Decodes the headers and body of a call that was allowed; the error is the text the page
// gets.
Result<WireBody, std::string> decodeWireBody(const WireCall& call);

// The answer text.
std::string encodeReply(const CommandOutcome& outcome);
// One call's answer with its callback numbers, as a primary reply and a bundle's reply
// carry it: "<callback>\n<error>\n<answer>", after a newline when `reply` already holds one.
void appendNumberedAnswer(std::string& reply, uint32_t callback, uint32_t error,
                          std::string_view answer);
// The reply that answers nothing: the page's promise stays pending.
inline constexpr std::string_view kNoAnswer = "";

}  // namespace dovra::bridge
