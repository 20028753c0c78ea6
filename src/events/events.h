// Events: named messages with a JSON payload, raised natively or by pages and delivered to
// page listeners (through a script in their page) and to native listeners.
#pragma once

#include <atomic>
#include <cstdint>
#include <deque>
#include <functional>
#include <map>
#include <memory>
#include <mutex>
#include <optional>
#include <string>
#include <string_view>
#include <thread>
#include <vector>

#include <nlohmann/json.hpp>

#include "events/events_target.h"
#include "kernel/service.h"
#include "support/result.h"

namespace dovra {

class App;

// The event hub of one process. Page listeners live in their page; this keeps the record of
// which web view listens to what under which id, so that a raised event reaches only the
// pages that listen to it. Native listeners are called on the thread that raises the event.
class EventSystem {
 public:
  // Hands `deliveryText` (see events_notices.h) to the document `documentToken` of the web
  // view labelled `webviewLabel`, if it still shows it. Called with the page-listener record
  // locked, so it must not call back into the EventSystem.
  using ScriptRunner = std::function<void(
      const std::string& webviewLabel, const std::string& documentToken, std::string deliveryText)>;
  // A native listener: receives its own id and the payload as JSON text.
  using NativeListener = std::function<void(uint32_t listenerId, const std::string& payloadJson)>;

  explicit EventSystem(ScriptRunner runScript);

  // The next listener id; one counter for page and native listeners, starting at 0.
  uint32_t takeListenerId() { return nextListenerId_.fetch_add(1); }

  // Page listener records. A page listener belongs to the document that registered it
  // (`documentToken`): its events go to that document only.
  void recordPageListener(const std::string& webviewLabel, const std::string& event,
                          uint32_t listenerId, EventTarget target, std::string documentToken = {});
  // Removes the listener from the record of every web view under `event`.
  void forgetPageListener(std::string_view event, uint32_t listenerId);
  // The ids recorded for a web view and event, in ascending order.
  std::vector<uint32_t> pageListenerIds(std::string_view webviewLabel,
                                        std::string_view event) const;

  // Registers a native listener for the rest of the process; returns its id.
  uint32_t listen(std::string event, EventTarget target, NativeListener listener);

  // Raises `event` to every page and native listener of that name.
  Status emit(std::string_view event, const nlohmann::json& payload);
  // Raises `event` to the listeners whose target is "Any" or matches `target`.
  Status emitTo(const EventTarget& target, std::string_view event, const nlohmann::json& payload);

 private:
  struct Raised {
    std::optional<EventTarget> target;  // none: raised to all
    std::string event;
    std::string payloadJson;
  };
  struct Native {
    std::string event;
    EventTarget target;
    std::shared_ptr<const NativeListener> call;
  };

  Status raise(std::optional<EventTarget> target, std::string_view event,
               const nlohmann::json& payload);
  void deliver(const Raised& raised);
  void deliverToPages(const Raised& raised);
  void deliverToNativeListeners(const Raised& raised);

  ScriptRunner runScript_;
  std::atomic<uint32_t> nextListenerId_ = 0;

  struct PageListener {
    EventTarget target;
    std::string documentToken;
  };
  // web view label -> event name -> listener id -> listener
  using PageRecord = std::map<std::string, std::map<uint32_t, PageListener>, std::less<>>;
  mutable std::mutex pagesMutex_;
  std::map<std::string, PageRecord, std::less<>> pages_;

  std::mutex nativeMutex_;
  std::map<uint32_t, Native> native_;

  // Threads that are calling native listeners right now, with the events raised from inside
  // those listeners, delivered once the current ones have run.
  std::mutex dispatchMutex_;
  std::map<std::thread::id, std::deque<Raised>> dispatching_;
};

// The application's event system (created on first use, stored in the App's state). Page
// scripts reach the web views on the main thread.
EventSystem& eventsOf(App& app);

// The "event" service: the four event commands, the event support page script, and window
// drag events raised as page events ("shell://drag-enter", "shell://drag-over",
// "shell://drag-drop", "shell://drag-leave", to the window's label).
Service makeEventService();

}  // namespace dovra
