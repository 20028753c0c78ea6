/*
 * Keeps the records of page and native listeners and delivers each raised event to those that
 * match. A raise checks the name, turns the payload into JSON text once, then serves pages through
 * the script runner and native listeners by direct calls on the raising thread. Events raised from
 * inside a native listener wait in a queue for that thread, so deliveries on one thread do not
 * nest. Page records, native listeners and the queues each have their own mutex, and no lock is
 * held while native listeners run.
 */
#include "events/events.h"

#include <utility>

#include "events/events_notices.h"
#include "support/json_text.h"

namespace dovra {

namespace {

// An event raised without a target reaches every listener of its name; otherwise targetMatches
// decides.
bool reaches(const std::optional<EventTarget>& raisedTo, const EventTarget& listenerTarget) {
  return !raisedTo || targetMatches(listenerTarget, *raisedTo);
}

}  // namespace

EventSystem::EventSystem(ScriptRunner runScript) : runScript_(std::move(runScript)) {}

void EventSystem::recordPageListener(const std::string& webviewLabel, const std::string& event,
                                     uint32_t listenerId, EventTarget target,
                                     std::string documentToken) {
  std::lock_guard lock(pagesMutex_);
  // Recording the same id again for the same web view and event replaces the earlier entry.
  pages_[webviewLabel][event][listenerId] = {std::move(target), std::move(documentToken)};
}

void EventSystem::forgetPageListener(std::string_view event, uint32_t listenerId) {
  std::lock_guard lock(pagesMutex_);
  for (auto& [label, events] : pages_) {
    auto entry = events.find(event);
    if (entry == events.end()) continue;
    entry->second.erase(listenerId);
    // Erases from the inner map alone, so the loop over the web views stays valid. The entry is
    // not used after this.
    if (entry->second.empty()) events.erase(entry);
  }
}

std::vector<uint32_t> EventSystem::pageListenerIds(std::string_view webviewLabel,
                                                   std::string_view event) const {
  std::lock_guard lock(pagesMutex_);
  std::vector<uint32_t> ids;
  auto webview = pages_.find(webviewLabel);
  if (webview == pages_.end()) return ids;
  auto entry = webview->second.find(event);
  if (entry == webview->second.end()) return ids;
  for (const auto& [id, listener] : entry->second) ids.push_back(id);
  return ids;
}

uint32_t EventSystem::listen(std::string event, EventTarget target, NativeListener listener) {
  uint32_t id = takeListenerId();
  std::lock_guard lock(nativeMutex_);
  // The callable is held by shared pointer so that delivery can keep it alive and call it after
  // releasing the lock.
  native_[id] = Native{std::move(event), std::move(target),
                       std::make_shared<const NativeListener>(std::move(listener))};
  return id;
}

Status EventSystem::emit(std::string_view event, const nlohmann::json& payload) {
  return raise(std::nullopt, event, payload);
}

Status EventSystem::emitTo(const EventTarget& target, std::string_view event,
                           const nlohmann::json& payload) {
  return raise(target, event, payload);
}

Status EventSystem::raise(std::optional<EventTarget> target, std::string_view event,
                          const nlohmann::json& payload) {
  if (!isValidEventName(event)) return fail(invalidEventNameError(event));
  Raised raised{std::move(target), std::string(event), jsonText(payload)};

  auto self = std::this_thread::get_id();
  {
    std::lock_guard lock(dispatchMutex_);
    auto running = dispatching_.find(self);
    if (running != dispatching_.end()) {
      // Raised from inside a native listener: runs after the listeners being called now.
      running->second.push_back(std::move(raised));
      // Success here means queued, not delivered: the outer raise on this thread delivers it
      // later.
      return {};
    }
    // Marks the thread as delivering. If a listener for A raises B and then C, both are queued,
    // and the loop below delivers them in that order once A's listeners have returned.
    dispatching_.emplace(self, std::deque<Raised>{});
  }

  // Unmarks this thread even if a listener throws, so later events are not queued forever.
  struct Unmark {
    EventSystem& events;
    std::thread::id thread;
    ~Unmark() {
      std::lock_guard lock(events.dispatchMutex_);
      events.dispatching_.erase(thread);
    }
  } unmark{*this, self};

  for (;;) {
    deliver(raised);
    std::lock_guard lock(dispatchMutex_);
    auto& queued = dispatching_[self];
    // Leaving the loop releases this lock before Unmark takes the same mutex. Nothing can slip in
    // between, since this thread alone adds to its queue.
    if (queued.empty()) break;
    raised = std::move(queued.front());
    queued.pop_front();
  }
  return {};
}

void EventSystem::deliver(const Raised& raised) {
  deliverToPages(raised);
  deliverToNativeListeners(raised);
}

void EventSystem::deliverToPages(const Raised& raised) {
  std::lock_guard lock(pagesMutex_);
  for (const auto& [label, events] : pages_) {
    auto entry = events.find(raised.event);
    if (entry == events.end()) continue;
    // One delivery per document that listens, in ascending id order within it.
    std::map<std::string_view, std::vector<uint32_t>> byDocument;
    // The string_view keys point into the recorded tokens, which stay in place because the lock is
    // held through the delivery. Ids 2 and 5 of one document go out together as [2,5].
    for (const auto& [id, listener] : entry->second) {
      if (reaches(raised.target, listener.target)) byDocument[listener.documentToken].push_back(id);
    }
    for (const auto& [document, ids] : byDocument)
      runScript_(label, std::string(document), deliveryText(raised.event, raised.payloadJson, ids));
  }
}

void EventSystem::deliverToNativeListeners(const Raised& raised) {
  // Matching listeners are collected under the lock and called after it is released, so a listener
  // may call listen() without deadlock. One added that way does not get the event now being
  // delivered.
  std::vector<std::pair<uint32_t, std::shared_ptr<const NativeListener>>> listeners;
  {
    std::lock_guard lock(nativeMutex_);
    for (const auto& [id, native] : native_) {
      if (native.event == raised.event && reaches(raised.target, native.target)) {
        listeners.emplace_back(id, native.call);
      }
    }
  }
  for (const auto& [id, call] : listeners) (*call)(id, raised.payloadJson);
}

}  // namespace dovra
