// Every call that is answered without the permission check granting it, in one list, each
// with the exact input it takes. Nothing else skips the check: a call that names an exempt
// command but carries anything else is judged like any other call (and, with no grant,
// refused unread).
//
// | call                               | from          | headers line              | body        |
// |------------------------------------|---------------|---------------------------|-------------|
// | plugin:__SHELL_CHANNEL__|fetch     | any document  | empty, `[]`, or exactly   | j `{}` or   |
// |   (the bridge's own: a channel's   |               | [["Shell-Channel-Id",     | j `null`    |
// |   queued message, for the document |               |   "<1 to 20 digits>"]]    | (no args)   |
// |   it was sent to only)             |               | (name in any case)        |             |
// | an application command (a name     | a local page, | never read                | never read  |
// |   without "plugin:"): this program | no app        |                           |             |
// |   has none, so it is answered      | manifest      |                           |             |
// |   "Command <name> not found"       |               |                           |             |
//
// Matching a shape reads only that many bytes: the fetch's whole input is a few dozen.
#pragma once

#include <optional>

#include "bridge/transport_wire.h"
#include "permissions/permission_tables.h"

namespace dovra::bridge {

// The longest channel item number the fetch takes, in digits (any 64-bit number fits).
inline constexpr size_t kMaxChannelIdDigits = 20;

// An application command that skips the check: the page is local and the program has no
// application permission list. Such a call is answered "not found" without being read.
bool isExemptApplicationCommand(const WireCall& call, const PageOrigin& origin,
                                const PermissionTables& tables);

// The channel fetch, when the call is exactly that: its headers and (empty) arguments, made
// without running a parser over anything the page sent. Nothing for any other call.
std::optional<WireBody> exemptChannelFetch(const WireCall& call);

}  // namespace dovra::bridge
