#include "bridge/bridge_dispatch.h"

#include <atomic>
#include <exception>
#include <optional>
#include <utility>
#include <vector>

#include "bridge/channel.h"
#include "bridge/check_exemptions.h"
#include "kernel/app.h"

namespace dovra::bridge {
namespace {

constexpr std::string_view kPluginPrefix = "plugin:";

// Primary route: the answer goes back through the message handler's reply, after the
// call's callback numbers when they were read.
class ReplyResponder final : public Responder {
 public:
  explicit ReplyResponder(std::function<void(std::string)> reply,
                          std::optional<std::pair<uint32_t, uint32_t>> ids = std::nullopt)
      : reply_(std::move(reply)), ids_(ids) {}
  void respond(CommandOutcome outcome) override {
    if (answered_.exchange(true)) return;
    if (!ids_) return reply_(encodeReply(outcome));
    std::string text;
    appendNumberedAnswer(text, ids_->first, ids_->second, encodeReply(outcome));
    reply_(std::move(text));
  }

 private:
  std::function<void(std::string)> reply_;
  std::optional<std::pair<uint32_t, uint32_t>> ids_;
  std::atomic<bool> answered_ = false;
};

// Hands `reply` to the bridge's half of the calling document, and of no later one.
void deliverAnswer(App& app, const std::string& windowLabel, std::string_view documentToken,
                   uint32_t callback, uint32_t error, std::string_view reply) {
  std::string text;
  appendNumberedAnswer(text, callback, error, reply);
  app.runOnMain([&app, label = windowLabel, token = std::string(documentToken),
                 text = std::move(text)]() mutable {
    if (auto* window = app.window(label))
      window->deliverToBridge(platform::BridgeDelivery::Answer, token, std::move(text));
  });
}

// Fallback route: every answer by script.
class ScriptResponder final : public Responder {
 public:
  ScriptResponder(App& app, std::string windowLabel, std::string documentToken, uint32_t callback,
                  uint32_t error)
      : app_(app),
        windowLabel_(std::move(windowLabel)),
        documentToken_(std::move(documentToken)),
        callback_(callback),
        error_(error) {}
  void respond(CommandOutcome outcome) override {
    if (answered_.exchange(true)) return;
    deliverAnswer(app_, windowLabel_, documentToken_, callback_, error_, encodeReply(outcome));
  }

 private:
  App& app_;
  std::string windowLabel_;
  std::string documentToken_;
  uint32_t callback_, error_;
  std::atomic<bool> answered_ = false;
};

// The reply to a bundle: it gathers the answers given while the bundle is handled and goes
// back once, when all its calls have been started; a call answered after that (on a worker,
// or later still) is answered by script, as on the fallback route.
class BundleReply {
 public:
  BundleReply(App& app, std::string windowLabel, std::string documentToken,
              std::function<void(std::string)> reply)
      : app_(app),
        windowLabel_(std::move(windowLabel)),
        documentToken_(std::move(documentToken)),
        reply_(std::move(reply)) {}

  void answer(uint32_t callback, uint32_t error, const std::string& text) {
    {
      std::lock_guard lock(mutex_);
      if (!sent_) {
        appendNumberedAnswer(answers_, callback, error, text);
        return;
      }
    }
    deliverAnswer(app_, windowLabel_, documentToken_, callback, error, text);
  }

  void send() {
    std::string answers;
    {
      std::lock_guard lock(mutex_);
      sent_ = true;
      answers.swap(answers_);
    }
    reply_(std::move(answers));
  }

 private:
  App& app_;
  std::string windowLabel_;
  std::string documentToken_;
  std::function<void(std::string)> reply_;
  std::mutex mutex_;
  std::string answers_;
  bool sent_ = false;
};

class BundleResponder final : public Responder {
 public:
  BundleResponder(std::shared_ptr<BundleReply> bundle, uint32_t callback, uint32_t error)
      : bundle_(std::move(bundle)), callback_(callback), error_(error) {}
  void respond(CommandOutcome outcome) override {
    if (answered_.exchange(true)) return;
    bundle_->answer(callback_, error_, encodeReply(outcome));
  }

 private:
  std::shared_ptr<BundleReply> bundle_;
  uint32_t callback_, error_;
  std::atomic<bool> answered_ = false;
};

std::string notAllowed(std::string_view command) {
  std::string text = "Command ";
  text += command;
  text += " not allowed by ACL";
  return text;
}

std::string commandNotFound(std::string_view command) {
  std::string text = "Command ";
  text += command;
  text += " not found";
  return text;
}

}  // namespace

void rejectWith(Responder& responder, std::string text) {
  responder.respond(CommandOutcome{false, nlohmann::json(std::move(text)), std::nullopt});
}

CallDispatcher::CallDispatcher(App& app, const BridgeState& state)
    : app_(app),
      state_(state),
      order_([&app](CallOrder::Run run) { app.runOnMain(std::move(run)); }) {}

CallDispatcher::~CallDispatcher() {
  std::unique_lock lock(readingMutex_);
  readingDone_.wait(lock, [this] { return reading_ == 0; });
}

std::shared_ptr<void> CallDispatcher::readingElsewhere() {
  std::lock_guard lock(readingMutex_);
  ++reading_;
  return std::shared_ptr<void>(nullptr, [this](void*) {
    std::lock_guard done(readingMutex_);
    if (--reading_ == 0) readingDone_.notify_all();
  });
}

std::shared_ptr<const CallDispatcher::Page> CallDispatcher::pageFor(std::string_view pageUrl) {
  std::lock_guard lock(pageMutex_);
  if (lastPage_ && lastPage_->text == pageUrl) return lastPage_;
  auto parsed = url::Url::parse(pageUrl);
  if (!parsed) return nullptr;
  lastPage_ = std::make_shared<const Page>(Page{std::string(pageUrl), std::move(parsed).value()});
  return lastPage_;
}

std::shared_ptr<Responder> CallDispatcher::responderFor(IncomingCall& call,
                                                        const WireMessage& message,
                                                        const WireCall& wire) {
  if (call.reply)
    return std::make_shared<ReplyResponder>(std::move(call.reply),
                                            std::pair{wire.callback, wire.error});
  return std::make_shared<ScriptResponder>(
      app_, call.windowLabel, std::string(message.documentToken), wire.callback, wire.error);
}

void CallDispatcher::drop(const IncomingCall& call, FloodLog& log, std::string_view why) {
  log.record([&] {
    return "dovra: dropped a command call from window \"" + call.windowLabel +
           "\": " + std::string(why);
  });
}

void CallDispatcher::handle(IncomingCall call) {
  // 1. The per-launch key. A call without it gets no answer at all; the log line names
  //    neither the key it carried nor ours. On the primary route the reply must still be
  //    used (WebKit would otherwise settle the promise itself): the empty reply tells the
  //    bridge's script to answer nothing, so nothing is held for such calls.
  if (!state_.key.matches(wireKey(call.text))) {
    drop(call, keylessLog_, "without the invoke key");
    if (call.reply) call.reply(std::string(kNoAnswer));
    return;
  }
  if (call.text.size() <= kMaxCallReadInPlaceBytes) {
    read(call, Placement{[this](CallOrder::Run run) { order_.runInLine(std::move(run)); }});
    return;
  }
  // A large call is read on a worker as a whole. Its place among the main-thread commands is
  // taken now, so that it still runs before those of the calls that came after it.
  auto place = order_.reserve();
  app_.workers().submit([this, place, owned = std::make_shared<IncomingCall>(std::move(call)),
                         counted = readingElsewhere()] {
    std::vector<CallOrder::Run> onMain;
    read(*owned,
         Placement{[&onMain](CallOrder::Run run) { onMain.push_back(std::move(run)); }, true});
    order_.fill(
        place, onMain.empty() ? CallOrder::Run() : [onMain = std::move(onMain)] {
          for (const auto& run : onMain) run();
        });
  });
}

std::optional<std::string> CallDispatcher::judgeHead(const std::string& windowLabel,
                                                     std::string_view head) {
  std::string reply;
  IncomingCall call{
      windowLabel, windowLabel, {}, [&reply](std::string text) { reply = std::move(text); }};
  if (!state_.key.matches(wireKey(head))) {
    drop(call, keylessLog_, "without the invoke key");
    return std::string(kNoAnswer);
  }
  auto message = readWireMessage(head);
  if (!message || message->route == Route::Bundle) {
    // A bundle is never sent by its head.
    refuseUnreadable(
        call, message ? WireError{"unreadable call: a bundle's head", {}, {}} : message.error());
    return reply;
  }
  auto wire = readWireCallHead(message->calls);
  if (!wire) {
    refuseUnreadable(call, wire.error());
    return reply;
  }
  auto page = pageFor(message->documentUrl);
  std::optional<PageOrigin> origin;
  if (page) origin = classifyOrigin(page->url, state_.originRules);
  ReplyResponder responder(std::move(call.reply), std::pair{wire->callback, wire->error});
  if (!origin) {
    rejectWith(responder, "unreadable call: missing page origin");
    return reply;
  }
  // A large call is never the exact input of the exempt fetch: only a grant lets it come.
  auto checked = check(*wire, windowLabel, windowLabel, *origin);
  if (!checked || !*checked) {
    rejectWith(responder, checked ? notAllowed(wire->command) : checked.error());
    return reply;
  }
  return std::nullopt;
}

Result<std::optional<MatchedGrants>, std::string> CallDispatcher::check(
    const WireCall& wire, std::string_view windowLabel, std::string_view webviewLabel,
    const PageOrigin& origin) const {
  const auto& tables = app_.permissions();
  const std::string& name = wire.command;
  if (!name.starts_with(kPluginPrefix)) {
    // 6. An application command. This program defines none, so a call that passes ends
    //    with "not found", unread.
    if (!isExemptApplicationCommand(wire, origin, tables) &&
        !resolveCommandAccess(tables, name, windowLabel, webviewLabel, origin))
      return fail(notAllowed(name));
    return fail(commandNotFound(name));
  }
  // 3-4. The permission check comes before the service is looked up, so an unknown
  //      service or command is refused like any command without a grant.
  return resolveCommandAccess(tables, name, windowLabel, webviewLabel, origin);
}

void CallDispatcher::read(IncomingCall& call, const Placement& placement) {
  // 2. The calling document, and its origin from the URL it had when it made the call (not
  //    the one the window shows now: the calling document may already have been replaced).
  auto message = readWireMessage(call.text);
  if (!message) {
    refuseUnreadable(call, message.error());
    return;
  }
  auto page = pageFor(message->documentUrl);
  std::optional<PageOrigin> origin;
  if (page) origin = classifyOrigin(page->url, state_.originRules);
  const PageOrigin* judged = origin ? &*origin : nullptr;

  if (message->route == Route::Bundle) {
    handleBundle(call, *message, judged, placement);
    return;
  }
  auto wire = readWireCall(message->calls);
  if (!wire) {
    WireError error = wire.error();
    error.documentToken = std::string(message->documentToken);
    refuseUnreadable(call, error);
    return;
  }
  auto responder = responderFor(call, *message, *wire);
  route(call, *message, judged, *wire, std::move(responder), placement);
}

void CallDispatcher::handleBundle(IncomingCall& call, const WireMessage& message,
                                  const PageOrigin* origin, const Placement& placement) {
  auto parts = splitWireBundle(message.calls);
  // Only the bridge's own script writes bundles; one it cannot have written is dropped.
  if (!parts || !call.reply) {
    drop(call, unreadableLog_, parts ? "a bundle not on the primary route" : parts.error());
    if (call.reply) call.reply(std::string(kNoAnswer));
    return;
  }
  auto reply = std::make_shared<BundleReply>(
      app_, call.windowLabel, std::string(message.documentToken), std::move(call.reply));
  for (std::string_view part : *parts) {
    auto wire = readWireCall(part);
    if (!wire) {
      // Refused through its error callback when that was readable, like a lone call.
      if (wire.error().errorCallback)
        BundleResponder(reply, 0, *wire.error().errorCallback)
            .respond({false, nlohmann::json(wire.error().message), {}});
      continue;
    }
    route(call, message, origin, *wire,
          std::make_shared<BundleResponder>(reply, wire->callback, wire->error), placement);
  }
  reply->send();
}

void CallDispatcher::refuseUnreadable(IncomingCall& call, const WireError& error) {
  if (call.reply) {
    ReplyResponder(std::move(call.reply)).respond({false, nlohmann::json(error.message), {}});
  } else if (error.documentToken && error.errorCallback) {
    ScriptResponder(app_, call.windowLabel, *error.documentToken, 0, *error.errorCallback)
        .respond({false, nlohmann::json(error.message), {}});
  } else {
    drop(call, unreadableLog_, error.message);
  }
}

void CallDispatcher::route(const IncomingCall& call, const WireMessage& message,
                           const PageOrigin* origin, WireCall& wire,
                           std::shared_ptr<Responder> responder, const Placement& placement) {
  if (origin == nullptr) {
    rejectWith(*responder, "unreadable call: missing page origin");
    return;
  }
  auto checked = check(wire, call.windowLabel, call.webviewLabel, *origin);
  if (!checked) {
    rejectWith(*responder, checked.error());
    return;
  }
  // Only a call that is allowed, or exactly the shape of an exempt one, has its headers and
  // body read.
  std::optional<MatchedGrants>& grants = *checked;
  Result<WireBody, std::string> body = fail(std::string());
  if (grants) {
    body = decodeWireBody(wire);
  } else if (auto exempt = exemptChannelFetch(wire)) {
    body = std::move(*exempt);
  } else {
    rejectWith(*responder, notAllowed(wire.command));
    return;
  }
  if (!body) {
    rejectWith(*responder, body.error());
    return;
  }
  runServiceCommand(call, message, wire, std::move(body).value(), std::move(responder),
                    grants ? &*grants : nullptr, placement);
}

void CallDispatcher::runServiceCommand(const IncomingCall& call, const WireMessage& message,
                                       WireCall& wire, WireBody body,
                                       std::shared_ptr<Responder> responder,
                                       const MatchedGrants* grants, const Placement& placement) {
  // 5. The service and its command.
  auto rest = std::string_view(wire.command).substr(kPluginPrefix.size());
  auto bar = rest.find('|');
  std::string service(rest.substr(0, bar));
  std::string command(bar == std::string_view::npos ? std::string_view() : rest.substr(bar + 1));
  std::optional<Command> found;
  bool serviceExists = app_.services().with(service, [&](const Service& entry) {
    auto it = entry.commands.find(command);
    if (it != entry.commands.end()) found = it->second;
  });
  if (!serviceExists) {
    rejectWith(*responder, "plugin " + service + " not found");
    return;
  }
  if (!found || !found->handler) {
    rejectWith(*responder, commandNotFound(command));
    return;
  }

  auto invocation = std::make_shared<Invocation>(app_, std::move(responder));
  invocation->service = std::move(service);
  invocation->command = std::move(command);
  invocation->fullName = std::move(wire.command);
  invocation->args = std::move(body.args);
  invocation->rawBody = std::move(body.rawBody);
  invocation->headers = std::move(body.headers);
  invocation->windowLabel = call.windowLabel;
  invocation->webviewLabel = call.webviewLabel;
  invocation->pageUrl = std::string(message.documentUrl);
  invocation->documentToken = std::string(message.documentToken);
  if (grants) {
    for (size_t i = 0; i < grants->size(); ++i)
      invocation->grantScopeIds.push_back((*grants)[i].scopeId);
  }

  // 7-8. The command reads its arguments itself and answers through the invocation.
  auto run = [invocation, handler = std::move(found->handler)] {
    try {
      handler(*invocation);
    } catch (const std::exception& e) {
      invocation->reject(std::string(e.what()));
    }
  };
  if (found->thread == CommandThread::Main) {
    placement.onMain(std::move(run));
  } else if (placement.onWorker) {
    run();
  } else {
    app_.workers().submit(std::move(run));
  }
}

}  // namespace dovra::bridge
