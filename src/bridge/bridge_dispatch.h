// The native side of one command call, in the order a call is judged: the key, the
// calling document and its origin, the permission check, and only then the call's headers
// and body, the service and command, running the command on its thread, and the answer on
// the route the call came by.
#pragma once

#include <functional>
#include <memory>
#include <mutex>
#include <string>
#include <string_view>

#include "bridge/bridge_state.h"
#include "bridge/transport_wire.h"
#include "permissions/permission_tables.h"
#include "support/flood_log.h"
#include "url/url.h"

namespace dovra {
class App;
}

namespace dovra::bridge {

// One call as a route delivers it. The calling document's URL is in the text: only the
// bridge's private script can post, and it reads the URL from the document it runs in.
struct IncomingCall {
  std::string_view windowLabel;
  std::string_view webviewLabel;
  std::string_view text;  // the wire text
  // Set for the primary route: carries the answer text back (any thread, once).
  std::function<void(std::string)> reply;
};

class CallDispatcher {
 public:
  CallDispatcher(App& app, const BridgeState& state);

  void handle(IncomingCall call);

 private:
  struct Page {
    std::string text;
    url::Url url;
  };
  std::shared_ptr<const Page> pageFor(std::string_view pageUrl);
  std::shared_ptr<Responder> responderFor(IncomingCall& call, const WireMessage& message,
                                          const WireCall& wire);
  void handleBundle(IncomingCall& call, const WireMessage& message, const PageOrigin* origin);
  // Judges one call that was read and runs it when it is allowed.
  void route(const IncomingCall& call, const WireMessage& message, const PageOrigin* origin,
             WireCall& wire, std::shared_ptr<Responder> responder);
  void runServiceCommand(const IncomingCall& call, const WireMessage& message, WireCall& wire,
                         WireBody body, const std::string& service, const std::string& command,
                         std::shared_ptr<Responder> responder, const MatchedGrants* grants);
  void refuseUnreadable(IncomingCall& call, const WireError& error);
  void drop(const IncomingCall& call, FloodLog& log, std::string_view why);

  App& app_;
  const BridgeState& state_;
  // The last page URL parsed: calls come from the same document many times in a row.
  std::mutex pageMutex_;
  std::shared_ptr<const Page> lastPage_;
  // What a page can send as often as it likes is logged once, then counted.
  FloodLog keylessLog_{"dovra: ", "command calls without the invoke key dropped"};
  FloodLog unreadableLog_{"dovra: ", "unreadable command calls dropped"};
};

// Rejects with `text` (a JSON string value).
void rejectWith(Responder& responder, std::string text);

}  // namespace dovra::bridge
