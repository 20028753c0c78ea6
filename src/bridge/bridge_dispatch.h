// The native side of one command call, in the order a call is judged: the key, the
// calling document and its origin, the permission check (or the one exemption that fits the
// call exactly, check_exemptions.h), and only then the call's headers and body, the service
// and command, running the command on its thread, and the answer on the route the call came
// by. A call larger than a small bound is read on a worker, never on the main thread.
#pragma once

#include <condition_variable>
#include <functional>
#include <memory>
#include <mutex>
#include <optional>
#include <string>
#include <string_view>

#include "bridge/bridge_state.h"
#include "bridge/call_order.h"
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
  std::string windowLabel;
  std::string webviewLabel;
  std::string text;  // the wire text
  // Set for the primary route: carries the answer text back (any thread, once).
  std::function<void(std::string)> reply;
};

// The most of a call the thread that hands it over (the UI main thread) reads. A larger call
// is read, judged and decoded on a worker as a whole: its command runs there, or, when it
// must run on the main thread, gets there with its arguments already decoded. So whatever a
// page sends, the main thread parses no more than this of it.
inline constexpr size_t kMaxCallReadInPlaceBytes = size_t{64} << 10;

class CallDispatcher {
 public:
  CallDispatcher(App& app, const BridgeState& state);
  // Waits for the calls still being read on workers: they use this dispatcher.
  ~CallDispatcher();
  CallDispatcher(const CallDispatcher&) = delete;
  CallDispatcher& operator=(const CallDispatcher&) = delete;

  // Main thread (the thread the backend delivers calls on).
  void handle(IncomingCall call);

  // Judges a large call by its head alone, before the rest of it is sent: the call's lines up
  // to and including its command name (a backend whose bridge half can hold a call back
  // sends that first). Nothing when the call may come (it is then handled whole as any
  // other); otherwise the reply that settles it, as handle() would have answered it on the
  // primary route (empty: no answer). A call that may come is one the permission check grants:
  // a large call is never the exact input of an exemption. Main thread; reads no more than
  // the head.
  std::optional<std::string> judgeHead(const std::string& windowLabel, std::string_view head);

 private:
  struct Page {
    std::string text;
    url::Url url;
  };
  // Where a call that was read and allowed goes on: its main-thread command in line with the
  // others; a worker command onto the pool, or, for a call read on a worker, right there.
  struct Placement {
    std::function<void(CallOrder::Run)> onMain;
    bool onWorker = false;
  };
  std::shared_ptr<const Page> pageFor(std::string_view pageUrl);
  std::shared_ptr<Responder> responderFor(IncomingCall& call, const WireMessage& message,
                                          const WireCall& wire);
  // Reads and judges a call whose key matched, and places what it runs.
  void read(IncomingCall& call, const Placement& placement);
  void handleBundle(IncomingCall& call, const WireMessage& message, const PageOrigin* origin,
                    const Placement& placement);
  // Judges one call that was read and runs it when it is allowed.
  void route(const IncomingCall& call, const WireMessage& message, const PageOrigin* origin,
             WireCall& wire, std::shared_ptr<Responder> responder, const Placement& placement);
  void runServiceCommand(const IncomingCall& call, const WireMessage& message, WireCall& wire,
                         WireBody body, std::shared_ptr<Responder> responder,
                         const MatchedGrants* grants, const Placement& placement);
  // The permission check of a call read as far as its command name, in one place for whole
  // calls and heads: the grants, or nothing when none grants it; the refusal for an
  // application command, which ends here either way (this program has none).
  Result<std::optional<MatchedGrants>, std::string> check(const WireCall& wire,
                                                          std::string_view windowLabel,
                                                          std::string_view webviewLabel,
                                                          const PageOrigin& origin) const;
  void refuseUnreadable(IncomingCall& call, const WireError& error);
  void drop(const IncomingCall& call, FloodLog& log, std::string_view why);

  // Counts a call handed to a worker for as long as its task exists (run or dropped).
  std::shared_ptr<void> readingElsewhere();

  App& app_;
  const BridgeState& state_;
  CallOrder order_;
  std::mutex readingMutex_;
  std::condition_variable readingDone_;
  size_t reading_ = 0;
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
