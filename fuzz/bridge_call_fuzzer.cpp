// Fuzzes the bridge's native side with call texts as a page's transport sends them: the
// wire decoder, then the whole call path (key check, origin, permission check, service and
// command lookup, argument decoding, the command itself) of an application on the platform
// fake with every service whose commands the permission tables grant.
//
// Input: up to kMaxCalls calls separated by the line kCallSeparator. Each call is one flags
// byte, then the call text after its key line (see CallFlags and wireText below).
//
// Every input gets a fresh application, so calls of one input may build on each other
// (listen, then emit) while inputs stay independent. Besides the sanitizers it checks:
// - the cost on the thread that hands a call over (the UI main thread): a call from a page
//   the tables grant nothing, and any call too large to be read in place, costs that thread
//   a fixed number of allocations per call, whatever it carries. Parsing allocates as it goes
//   (a value per element, a copy per level) while finding line ends and comparing allocate
//   nothing, so a parser run there over what the page sent shows as a count that grows
//   with the input;
// - the channel fetch, exempt from the permission check, runs exactly when its input has the
//   one shape the bridge's script sends, and is refused like any ungranted call otherwise;
// - a call with the right key from the top document gets exactly one answer on the route it
//   came by, and one without it, or from a frame, none;
// - a bundle (route line "b") on the primary route gets one reply whose answers each name a
//   call of the bundle, none twice; one that cannot be read gets none;
// - every refusal is a text of a documented shape, naming what was called.
#include <cctype>
#include <chrono>
#include <cstdint>
#include <functional>
#include <future>
#include <memory>
#include <mutex>
#include <optional>
#include <string>
#include <string_view>
#include <thread>
#include <vector>

#include <sanitizer/allocator_interface.h>

#include "bridge/bridge_dispatch.h"
#include "bridge/bridge_service.h"
#include "bridge/channel.h"
#include "bridge/check_exemptions.h"
#include "bridge/script_bridge.h"
#include "bridge/transport_wire.h"
#include "builtin/builtin_services.h"
#include "deep_link/deep_link.h"
#include "events/events.h"
#include "fuzz_check.h"
#include "kernel/app.h"
#include "kit/fake_platform.h"
#include "services/notification_service.h"
#include "sign_in/sign_in_service.h"
#include "support/base64.h"
#include "support/json_text.h"

namespace {

using dovra::fuzz::check;
using nlohmann::json;

// ---- The cost oracle: allocations made on the calling thread while a call is handed over.
thread_local bool countingAllocations = false;
thread_local size_t allocationsCounted = 0;
void onAllocation(const volatile void*, size_t) {
  if (countingAllocations) ++allocationsCounted;
}
void onFree(const volatile void*) {}
// Key check, document, origin, permission check, refusal and reply for one call: measured at
// a few dozen; parsing even a small body or headers line there costs hundreds.
constexpr size_t kAllocationsPerCall = 96;
// Handing a call too large to read in place over to a worker.
constexpr size_t kAllocationsToHandOver = 16;
class CountAllocations {
 public:
  CountAllocations() {
    allocationsCounted = 0;
    countingAllocations = true;
  }
  ~CountAllocations() { countingAllocations = false; }
  size_t count() const { return allocationsCounted; }
};

constexpr std::string_view kLaunchKey = "HelloWorldHelloWorld";
constexpr std::string_view kCallSeparator = "\n#call\n";
constexpr size_t kMaxCalls = 8;
constexpr size_t kMaxInput = 16384;
// A call that passes the key check is answered at once or from a worker soon after.
constexpr auto kAnswerWait = std::chrono::seconds(5);

// ---- The wire format: the only place that knows how a call text is laid out. ----
// A call is the key line, the route line, the calling document's token and URL (written
// by the bridge's own script, so taken from the flags here), then the lines the page
// wrote (callback numbers, command name, headers, body kind, body). `rest` holds the
// route line and the page's lines.
constexpr std::string_view kDocumentToken = "fuzzdocument";
std::string wireText(std::string_view key, std::string_view rest, std::string_view pageUrl) {
  auto routeEnd = rest.find('\n');
  std::string text(key);
  text += '\n';
  text += rest.substr(0, routeEnd);
  text += '\n';
  text += kDocumentToken;
  text += '\n';
  text += pageUrl;
  if (routeEnd != std::string_view::npos) {
    text += '\n';
    text += rest.substr(routeEnd + 1);
  }
  return text;
}

// The callback and error numbers a late answer names, and the answer text: the script a
// script-world backend runs, "<callback>\n<error>\n<answer>" for the calling document.
struct ScriptAnswer {
  uint32_t callback = 0;
  uint32_t error = 0;
  std::string reply;
};
std::optional<ScriptAnswer> readAnswerScript(std::string_view script) {
  const std::string prefix = "window.__shellBridgeAnswer(\"" + std::string(kDocumentToken) + "\",";
  if (!script.starts_with(prefix) || !script.ends_with(')')) return std::nullopt;
  auto text =
      json::parse(script.substr(prefix.size(), script.size() - prefix.size() - 1), nullptr, false);
  if (!text.is_string()) return std::nullopt;
  std::string_view rest = text.get_ref<const std::string&>();
  ScriptAnswer answer;
  auto number = [&rest](uint32_t& out) {
    auto end = rest.find('\n');
    if (end == std::string_view::npos || end == 0) return false;
    out = 0;
    for (char c : rest.substr(0, end)) {
      if (c < '0' || c > '9') return false;
      out = out * 10 + static_cast<uint32_t>(c - '0');
    }
    rest.remove_prefix(end + 1);
    return true;
  };
  if (!number(answer.callback) || !number(answer.error)) return std::nullopt;
  answer.reply = std::string(rest);
  return answer;
}
// A call read as far as the native side reads one before judging it: its route, document,
// callback numbers and command name (headers and body are read only once it is allowed).
using WireRead = dovra::Result<dovra::bridge::WireCall, dovra::bridge::WireError>;
WireRead readCall(std::string_view text) {
  auto message = dovra::bridge::readWireMessage(text);
  if (!message) return dovra::fail(message.error());
  if (message->route == dovra::bridge::Route::Bundle)
    return dovra::fail(dovra::bridge::WireError{"a bundle", {}, {}});
  auto call = dovra::bridge::readWireCall(message->calls);
  if (!call) {
    auto error = call.error();
    error.documentToken = std::string(message->documentToken);
    return dovra::fail(std::move(error));
  }
  return call;
}
bool isBundle(std::string_view text) {
  auto message = dovra::bridge::readWireMessage(text);
  return message && message->route == dovra::bridge::Route::Bundle;
}
// ---- End of the wire format. ----

// What the flags byte of a call chooses.
struct CallFlags {
  enum class Key { Right, FromInput };
  Key key;
  bool large;         // padded past what is read in place (trailing spaces: the same call)
  bool primaryRoute;  // answered through the reply, else through a script
  std::string_view pageUrl;
  std::string_view window;
  bool mainFrame;  // a message from a frame is no call, whatever it carries

  // Whether the tables grant this page anything: the front end's pages (and the shell's own
  // scheme) in the main window.
  bool granted() const {
    return window == "main" &&
           (pageUrl.starts_with("https://dovraapp.io") || pageUrl.starts_with("ipc://"));
  }

  static CallFlags of(uint8_t bits) {
    static constexpr std::string_view kPages[] = {"https://dovraapp.io/inbox",
                                                  "https://dovraapp.io/",
                                                  "ipc://localhost/",
                                                  "https://evil.example/",
                                                  "http://dovraapp.io/",
                                                  "",
                                                  "not a URL",
                                                  "https://dovraapp.io:443/a?b#c"};
    return CallFlags{(bits & 3) == 3 ? Key::FromInput : Key::Right,
                     (bits & 3) == 2,
                     (bits & 4) == 0,
                     kPages[(bits >> 3) & 7],
                     (bits & 0x40) ? "settings" : "main",
                     (bits & 0x80) == 0};
  }
};

std::shared_ptr<dovra::CompiledContext> fuzzContext() {
  auto context = std::make_shared<dovra::CompiledContext>();
  auto& settings = context->settings;
  settings.product.name = "dovra";
  settings.product.versionText = "1.6.3";
  settings.identifier = "io.dovraapp.desktop";
  settings.frontEndUrl = dovra::url::Url::parse("https://dovraapp.io/").value();
  dovra::WindowSettings window;
  window.title = "dovra";
  window.width = 1400;
  window.height = 900;
  settings.windows = {window};
  context->permissions = dovra::buildPermissionTables(settings.frontEndUrl);
  return context;
}

// The application a page talks to: the services whose commands the tables grant, on the
// platform fake. Services that reach outside the process (the single-instance socket,
// the external opener, whose commands no page is granted) are left out.
class FuzzApp {
 public:
  FuzzApp() : app_(platform_.borrow(), context()) {
    auto oauthBridge = dovra::makeOAuthBridgeService();
    check(oauthBridge.ok(), "the oauth-bridge service builds");
    for (auto service :
         {dovra::makeDeepLinkService(), dovra::makeNotificationService(),
          std::move(oauthBridge).value(), dovra::makePathService(), dovra::makeEventService(),
          dovra::makeWindowService(), dovra::makeWebviewService(), dovra::makeAppService(),
          dovra::makeResourcesService(), dovra::makeImageService(), dovra::makeMenuService(),
          dovra::makeChannelService()}) {
      auto status = app_.registerAndSetUp(std::move(service));
      check(status.ok(), "a service sets up", status ? "" : status.error());
    }
    app_.state().emplace<dovra::ChannelStore>();
    state_ = std::make_unique<dovra::bridge::BridgeState>(
        dovra::bridge::BridgeKey::fromText(kLaunchKey).value(), app_.settings().frontEndUrl);
    bridge_ = std::make_unique<dovra::bridge::ScriptBridge>(app_, *state_);
  }

  // Runs `body` on the main thread while the loop runs, with the windows created.
  void whileRunning(const std::function<void()>& body) {
    platform_.scenario = [&](dovra::test::FakePlatform&,
                             dovra::platform::ApplicationDelegate& delegate) {
      delegate.onReady();
      body();
      platform_.runPending(false);
    };
    app_.run({}, {});
  }

  void send(CallFlags flags, std::string_view rest);

 private:
  static std::shared_ptr<const dovra::CompiledContext> context() {
    static const auto shared = fuzzContext();
    return shared;
  }
  void sendPrimary(const std::string& text, const CallFlags& flags, bool answerExpected,
                   const WireRead& wire);
  // Hands the message over as the backend does, counting the calling thread's cost.
  void handOver(const CallFlags& flags, dovra::platform::ScriptMessage message);
  void sendFallback(const std::string& text, const CallFlags& flags, bool answerExpected,
                    const WireRead& wire);

  dovra::test::FakePlatform platform_;
  dovra::App app_;
  std::unique_ptr<dovra::bridge::BridgeState> state_;
  std::unique_ptr<dovra::bridge::ScriptBridge> bridge_;
};

// ---- The documented refusal texts. ----

bool startsWith(std::string_view text, std::string_view prefix, std::string_view& rest) {
  if (!text.starts_with(prefix)) return false;
  rest = text.substr(prefix.size());
  return true;
}

// The service and bare command of a "plugin:<service>|<command>" name; for another name
// no service and the whole name.
std::pair<std::optional<std::string_view>, std::string_view> splitName(std::string_view name) {
  constexpr std::string_view kPlugin = "plugin:";
  if (!name.starts_with(kPlugin)) return {std::nullopt, name};
  name.remove_prefix(kPlugin.size());
  auto bar = name.find('|');
  if (bar == std::string_view::npos) return {name, std::string_view()};
  return {name.substr(0, bar), name.substr(bar + 1)};
}

// Texts a command itself refuses with, beyond the call path's own.
bool isCommandRefusal(std::string_view text) {
  static constexpr std::string_view kExact[] = {
      "window not found",
      "unsupported platform",
      "Couldn't get the parent directory",
      "Couldn't get the extension of the file",
      "Couldn't get the basename",
      "unknown path",
      "missing channel id header",
      "data not found",
      "invalid channel string",
      "invalid channel ID",
      "channels are not available",
  };
  for (auto exact : kExact)
    if (text == exact) return true;
  std::string_view rest;
  return startsWith(text,
                    "only alphanumeric, '-', '/', ':', '_' permitted for event names: ", rest);
}

// `text` as it reads after a trip through an answer: ill-formed UTF-8 is repaired there.
std::string asAnswered(std::string_view text) {
  return json::parse(dovra::jsonText(json(std::string(text)))).get<std::string>();
}

// The one input the channel fetch runs with without a grant, written out again here: no
// header or exactly [["Shell-Channel-Id","<1 to 20 digits>"]] (the name in any case), and
// no arguments.
bool isExactChannelFetch(const dovra::bridge::WireCall& call) {
  if (call.command != dovra::kChannelFetchCommand || call.bodyKind != "j" ||
      (call.body != "{}" && call.body != "null"))
    return false;
  std::string_view headers = call.headers;
  if (headers.empty() || headers == "[]") return true;
  std::string lower(headers);
  for (char& c : lower) c = static_cast<char>(std::tolower(static_cast<unsigned char>(c)));
  constexpr std::string_view kStart = "[[\"shell-channel-id\",\"";
  constexpr std::string_view kEnd = "\"]]";
  if (headers.size() < kStart.size() + kEnd.size() ||
      !std::string_view(lower).starts_with(kStart) || !headers.ends_with(kEnd))
    return false;
  auto digits = headers.substr(kStart.size(), headers.size() - kStart.size() - kEnd.size());
  if (digits.empty() || digits.size() > 20) return false;
  for (char c : digits)
    if (c < '0' || c > '9') return false;
  return true;
}

void checkRefusal(const json& value, const dovra::bridge::WireCall& call) {
  if (call.command == dovra::kChannelFetchCommand) {
    // Never granted: it runs exactly when its input has the exempt shape.
    const bool refusedUnread = value == json("Command " + std::string(dovra::kChannelFetchCommand) +
                                             " not allowed by ACL");
    check(refusedUnread != isExactChannelFetch(call),
          refusedUnread ? "the exact channel fetch is not refused"
                        : "only the exact channel fetch skips the check",
          value.dump());
  }
  if (value.is_null()) return;  // a command that rejects without a value
  check(value.is_string(), "a refusal is a text", value.dump());
  const std::string& text = value.get_ref<const std::string&>();
  const std::string command = asAnswered(call.command);
  const auto [service, bare] = splitName(command);
  std::string_view rest;
  if (text == "Command " + command + " not allowed by ACL") return;
  if (text == "Command " + std::string(bare) + " not found") return;
  if (service && text == "plugin " + std::string(*service) + " not found") return;
  if (text == "unreadable call: missing page origin") return;
  // An allowed call whose headers or body cannot be read.
  if (startsWith(text, "unreadable call: body ", rest) ||
      startsWith(text, "unreadable call: headers ", rest))
    return;
  if (startsWith(text, "invalid args `", rest)) {
    auto keyEnd = rest.find('`');
    check(keyEnd != std::string_view::npos, "an argument refusal names the key", text);
    rest.remove_prefix(keyEnd + 1);
    const std::string middle = " for command `" + std::string(bare) + "`: ";
    check(rest.starts_with(middle), "an argument refusal names the bare command", text);
    check(rest.size() > middle.size(), "an argument refusal says why", text);
    return;
  }
  check(isCommandRefusal(text), "a refusal has a documented text", text);
}

// One answer text: a result, bytes or a refusal of a documented shape.
// `named`: the answer is known to be this call's (not one of several with the same numbers).
void checkAnswer(std::string_view answer, const WireRead& wire, bool named = true) {
  check(!answer.empty(), "an answer is not empty");
  const std::string_view body = answer.substr(1);
  switch (answer.front()) {
    case 'O':
      check(json::accept(body), "a result is JSON", answer);
      break;
    case 'B':
      check(dovra::base64::decode(body).has_value(), "a byte result is base64", answer);
      break;
    case 'E': {
      auto value = json::parse(body, nullptr, false);
      check(!value.is_discarded(), "a refusal is JSON", answer);
      if (!named) break;
      if (!wire) {
        check(value == json(wire.error().message), "an unreadable call gets the reader's text",
              answer);
      } else {
        checkRefusal(value, *wire);
      }
      break;
    }
    default:
      check(false, "an answer is a result, bytes or a refusal", answer);
  }
}

// A bundle's reply: nothing when the bundle could not be read, else one
// "<callback>\n<error>\n<answer>" per call answered at once, each naming a call of the bundle
// (an unreadable one by its error callback alone), none twice. The rest come by script.
void checkBundleReply(const std::string& text, std::string_view reply) {
  auto message = dovra::bridge::readWireMessage(text);
  auto parts = message ? dovra::bridge::splitWireBundle(message->calls)
                       : dovra::Result<std::vector<std::string_view>, std::string>(
                             dovra::fail(std::string("unreadable")));
  if (!parts) {
    check(reply.empty(), "a bundle that cannot be read gets no answer", text);
    return;
  }
  std::vector<WireRead> calls;
  for (auto part : *parts) calls.push_back(dovra::bridge::readWireCall(part));
  std::vector<bool> answered(calls.size(), false);
  while (!reply.empty()) {
    std::string_view lines[3];
    for (auto& line : lines) {
      auto end = reply.find('\n');
      line = reply.substr(0, end);
      reply.remove_prefix(end == std::string_view::npos ? reply.size() : end + 1);
    }
    const std::string ids = std::string(lines[0]) + "\n" + std::string(lines[1]);
    size_t match = calls.size(), candidates = 0;
    for (size_t i = 0; i < calls.size(); ++i) {
      const auto& call = calls[i];
      const std::string own =
          call ? std::to_string(call->callback) + "\n" + std::to_string(call->error)
               : "0\n" + (call.error().errorCallback ? std::to_string(*call.error().errorCallback)
                                                     : std::string("-"));
      if (own != ids || answered[i]) continue;
      if (candidates++ == 0) match = i;
    }
    check(match < calls.size(), "a bundle's answer names one of its calls", ids);
    answered[match] = true;
    checkAnswer(lines[2], calls[match], candidates == 1);
  }
}

// ---- Sending. ----

// The calls a message holds: a bundle's count, else one.
size_t callsIn(std::string_view text) {
  auto message = dovra::bridge::readWireMessage(text);
  if (!message || message->route != dovra::bridge::Route::Bundle) return 1;
  auto parts = dovra::bridge::splitWireBundle(message->calls);
  return parts ? parts->size() : 1;
}

void FuzzApp::handOver(const CallFlags& flags, dovra::platform::ScriptMessage message) {
  const std::string text = message.body;
  size_t allocations = 0;
  {
    CountAllocations cost;
    bridge_->onScriptMessage(std::string(flags.window), std::move(message));
    allocations = cost.count();
  }
  const bool keyMatches = dovra::bridge::wireKey(text) == kLaunchKey;
  if (keyMatches && flags.mainFrame && text.size() > dovra::bridge::kMaxCallReadInPlaceBytes) {
    check(allocations <= kAllocationsToHandOver,
          "a call too large to read in place is handed over unread",
          std::to_string(allocations) + " allocations");
  } else if (!flags.granted() || !keyMatches || !flags.mainFrame) {
    check(
        allocations <= kAllocationsPerCall * callsIn(text),
        "a call from a page with no grants costs the calling thread a fixed amount",
        std::to_string(allocations) + " allocations for " + std::to_string(text.size()) + " bytes");
  }
}

void FuzzApp::send(CallFlags flags, std::string_view input) {
  std::string_view key = kLaunchKey;
  std::string_view rest = input;
  if (flags.key == CallFlags::Key::FromInput) {
    auto newline = input.find('\n');
    key = input.substr(0, newline);
    rest = newline == std::string_view::npos ? std::string_view() : input.substr(newline + 1);
  }
  std::string text = wireText(key, rest, flags.pageUrl);
  if (flags.large && text.size() <= dovra::bridge::kMaxCallReadInPlaceBytes)
    text.append(dovra::bridge::kMaxCallReadInPlaceBytes + 1 - text.size(), ' ');
  const bool keyMatches = flags.mainFrame && dovra::bridge::wireKey(text) == kLaunchKey;
  const auto wire = readCall(text);
  if (wire) {
    auto body = dovra::bridge::decodeWireBody(*wire);
    check(!body || !body->rawBody || body->args.is_null(), "a call has one kind of body");
  } else if (!isBundle(text)) {
    check(wire.error().message.starts_with("unreadable call: "), "an unreadable call says so",
          wire.error().message);
  }
  if (flags.primaryRoute) {
    sendPrimary(text, flags, keyMatches, wire);
  } else {
    sendFallback(text, flags,
                 keyMatches && (wire || (wire.error().errorCallback && wire.error().documentToken)),
                 wire);
  }
}

void FuzzApp::sendPrimary(const std::string& text, const CallFlags& flags, bool answerExpected,
                          const WireRead& wire) {
  struct Answers {
    std::mutex mutex;
    std::vector<std::string> texts;
    std::promise<void> first;
  };
  auto answers = std::make_shared<Answers>();
  auto answered = answers->first.get_future();
  handOver(flags,
           {.body = text, .fromMainFrame = flags.mainFrame, .reply = [answers](std::string answer) {
              std::lock_guard lock(answers->mutex);
              answers->texts.push_back(std::move(answer));
              if (answers->texts.size() == 1) answers->first.set_value();
            }});
  // Every message's reply is used once: a call without the key (or from a frame) gets the
  // empty "no answer" text, which the bridge's script settles nothing with.
  {
    const auto deadline = std::chrono::steady_clock::now() + kAnswerWait;
    while (answered.wait_for(std::chrono::milliseconds(0)) != std::future_status::ready) {
      check(std::chrono::steady_clock::now() < deadline, "every message is replied to", text);
      if (platform_.runPending(false) == 0)
        std::this_thread::sleep_for(std::chrono::microseconds(50));
    }
  }
  platform_.runPending(false);
  std::lock_guard lock(answers->mutex);
  check(answers->texts.size() == 1u, "a message is replied to once", text);
  const std::string& answer = answers->texts.front();
  if (!answerExpected) {
    check(answer.empty(), "a call without the key or from a frame gets no answer", text);
    return;
  }
  if (isBundle(text)) {
    checkBundleReply(text, answer);
    return;
  }
  if (!wire) {
    checkAnswer(answer, wire);
    return;
  }
  // A call that was read is answered after its callback numbers.
  const std::string ids =
      std::to_string(wire->callback) + "\n" + std::to_string(wire->error) + "\n";
  check(answer.starts_with(ids), "an answer names its call's callbacks", answer);
  checkAnswer(answer.substr(ids.size()), wire);
}

void FuzzApp::sendFallback(const std::string& text, const CallFlags& flags, bool answerExpected,
                           const WireRead& wire) {
  auto* window = platform_.window("main");
  const size_t before = window ? window->bridgeEvaluated.size() : 0;
  handOver(flags, {.body = text, .fromMainFrame = flags.mainFrame, .reply = {}});
  // Answers show only in the window that called, and only the main window exists.
  if (!window || flags.window != "main") {
    platform_.runPending(false);
    return;
  }
  const uint32_t success = wire ? wire->callback : 0;
  const uint32_t failure = wire ? wire->error : wire.error().errorCallback.value_or(0);
  auto answerCount = [&] {
    size_t count = 0;
    for (size_t i = before; i < window->bridgeEvaluated.size(); ++i) {
      auto answer = readAnswerScript(window->bridgeEvaluated[i]);
      if (answer && answer->error == failure && (!wire || answer->callback == success)) ++count;
    }
    return count;
  };
  if (answerExpected) {
    const auto deadline = std::chrono::steady_clock::now() + kAnswerWait;
    while (answerCount() == 0) {
      check(std::chrono::steady_clock::now() < deadline, "a call with the key is answered", text);
      if (platform_.runPending(false) == 0)
        std::this_thread::sleep_for(std::chrono::microseconds(50));
    }
  } else {
    platform_.runPending(false);
    check(answerCount() == 0, "a call without the key or callbacks gets no answer", text);
  }
}

}  // namespace

extern "C" int LLVMFuzzerInitialize(int*, char***) {
  __sanitizer_install_malloc_and_free_hooks(onAllocation, onFree);
  return 0;
}

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  if (size > kMaxInput) return 0;
  std::string_view input(reinterpret_cast<const char*>(data), size);
  std::vector<std::string_view> calls;
  while (calls.size() < kMaxCalls && !input.empty()) {
    auto end = input.find(kCallSeparator);
    calls.push_back(input.substr(0, end));
    input.remove_prefix(end == std::string_view::npos ? input.size() : end + kCallSeparator.size());
  }
  FuzzApp app;
  app.whileRunning([&] {
    for (auto call : calls) {
      if (call.empty()) continue;
      app.send(CallFlags::of(static_cast<uint8_t>(call.front())), call.substr(1));
    }
  });
  return 0;
}
