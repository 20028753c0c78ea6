// The "event" service: the page's event commands on top of the application's EventSystem.
#include <memory>
#include <string>
#include <utility>

#include "events/events.h"
#include "events/events_notices.h"
#include "kernel/app.h"
#include "kernel/page_notice.h"
#include "page_scripts.h"

namespace dovra {

namespace {

// The `event` argument: a text that is a valid event name.
Result<std::string> eventNameArg(const Invocation& call) {
  // A missing or mistyped argument returns its own error; a text that breaks the naming rule gets
  // the invalid-argument error built below.
  auto name = call.arg<std::string>("event");
  if (!name) return name;
  if (!isValidEventName(*name)) return fail(call.invalidArgs("event", kEventNameRule));
  return name;
}

// Checks all three arguments before taking an id, then finishes on the main thread, where the
// window is looked up. The responder is captured so that the command can be answered after this
// function has returned.
void listenCommand(Invocation& call) {
  auto event = eventNameArg(call);
  if (!event) return call.reject(event.error());
  auto target = call.arg<EventTarget>("target");
  if (!target) return call.reject(target.error());
  auto handler = call.arg<uint32_t>("handler");
  if (!handler) return call.reject(handler.error());

  App& app = call.app();
  EventSystem& events = eventsOf(app);
  // Taken before the switch to the main thread because the notice text contains it. If the window
  // turns out to be gone, the id is simply left unused.
  uint32_t id = events.takeListenerId();
  std::string notice = pageNotice(PageNotice::Listen, listenNotice(*event, id, *target, *handler));
  // The listener goes to the calling document alone, and is recorded only once that
  // document's bridge half has been handed it.
  app.runOnMain([&app, &events, responder = call.responder(), label = call.webviewLabel,
                 document = call.documentToken, event = std::move(*event),
                 target = std::move(*target), id, notice = std::move(notice)]() mutable {
    platform::Window* webview = app.window(label);
    if (webview == nullptr) {
      responder->respond({false, "webview `" + label + "` not found", std::nullopt});
      return;
    }
    // The document token is passed here first and moved into the record on the next step, so these
    // two calls cannot trade places as written. Events raised before the record exists do not
    // reach this listener.
    webview->deliverToBridge(platform::BridgeDelivery::Notice, document, std::move(notice));
    events.recordPageListener(label, event, id, std::move(target), std::move(document));
    // The page learns the id from this answer and passes it back as eventId to unlisten.
    responder->respond({true, id, std::nullopt});
  });
}

void unlistenCommand(Invocation& call) {
  auto event = eventNameArg(call);
  if (!event) return call.reject(event.error());
  auto id = call.arg<uint32_t>("eventId");
  if (!id) return call.reject(id.error());
  // An id that is not recorded changes nothing, and the command still resolves.
  eventsOf(call.app()).forgetPageListener(*event, *id);
  call.resolve();
}

void emitCommand(Invocation& call) {
  auto event = eventNameArg(call);
  if (!event) return call.reject(event.error());
  // The payload is optional: when it holds no value, listeners receive JSON null.
  auto payload = call.arg<std::optional<nlohmann::json>>("payload");
  if (!payload) return call.reject(payload.error());
  auto raised = eventsOf(call.app()).emit(*event, payload->value_or(nullptr));
  if (!raised) return call.reject(raised.error());
  call.resolve();
}

// Works like emitCommand but hands the target on, so listeners whose target does not match are
// passed over. The target is checked first, so its error is the one reported when the event name
// is bad as well.
void emitToCommand(Invocation& call) {
  auto target = call.arg<EventTarget>("target");
  if (!target) return call.reject(target.error());
  auto event = eventNameArg(call);
  if (!event) return call.reject(event.error());
  auto payload = call.arg<std::optional<nlohmann::json>>("payload");
  if (!payload) return call.reject(payload.error());
  auto raised = eventsOf(call.app()).emitTo(*target, *event, payload->value_or(nullptr));
  if (!raised) return call.reject(raised.error());
  call.resolve();
}

std::string_view dragEventName(platform::DragStage stage) {
  switch (stage) {
    case platform::DragStage::Entered:
      return "shell://drag-enter";
    case platform::DragStage::Over:
      return "shell://drag-over";
    case platform::DragStage::Dropped:
      return "shell://drag-drop";
    case platform::DragStage::Left:
      return "shell://drag-leave";
  }
  // Reached just for a value outside the enumerators; the switch has no default, which lets
  // compilers warn when a new stage is not handled.
  return "shell://drag-leave";
}

// Paths are sent on entering and dropping alone. A move to (10, 20) gives
// {"position":{"x":10,"y":20}}, and leaving gives null.
nlohmann::json dragPayload(const platform::DragEvent& drag) {
  nlohmann::json position = {{"x", drag.x}, {"y", drag.y}};
  switch (drag.stage) {
    case platform::DragStage::Entered:
    case platform::DragStage::Dropped:
      return {{"paths", drag.paths}, {"position", position}};
    case platform::DragStage::Over:
      return {{"position", position}};
    case platform::DragStage::Left:
      break;
  }
  return nullptr;
}

void raiseDragEvents(App& app, const RunEvent& event) {
  // The service sees other run events as well, so both the kind and the window event are checked
  // before the drag data is read.
  if (event.kind != RunEvent::Kind::Window || event.windowEvent != WindowEventKind::Drag) return;
  // Window events go to listeners of that window's label (and to listeners of any target).
  (void)eventsOf(app).emitTo(EventTarget::anyLabel(event.windowLabel),
                             dragEventName(event.drag.stage), dragPayload(event.drag));
}

}  // namespace

EventSystem& eventsOf(App& app) {
  if (auto* existing = app.state().find<EventSystem>()) return *existing;
  // EventSystem calls this with its page record locked, and label refers into that record. The
  // task for the main thread therefore holds copies of the label and document and its own notice
  // text.
  auto runInWebview = [&app](const std::string& label, const std::string& document,
                             std::string deliveryText) {
    app.runOnMain(
        [&app, label, document, text = pageNotice(PageNotice::Event, deliveryText)]() mutable {
          // The window may have closed since the event was raised; the notice is then dropped.
          if (platform::Window* webview = app.window(label))
            webview->deliverToBridge(platform::BridgeDelivery::Notice, document, std::move(text));
        });
  };
  return app.state().put(std::make_shared<EventSystem>(std::move(runInWebview)));
}

Service makeEventService() {
  Service service;
  service.name = "event";
  service.commands = {
      {"listen", workerCommand(listenCommand)},
      {"unlisten", workerCommand(unlistenCommand)},
      {"emit", workerCommand(emitCommand)},
      {"emit_to", workerCommand(emitToCommand)},
  };
  service.pageScript = PageScript{std::string(scripts::event_support), true};
  service.setup = [](App& app, const nlohmann::json*) -> Status {
    // Creates the event system during setup, so the commands and the drag handler later find it
    // already in the state.
    eventsOf(app);
    return {};
  };
  service.onRunEvent = raiseDragEvents;
  return service;
}

}  // namespace dovra
