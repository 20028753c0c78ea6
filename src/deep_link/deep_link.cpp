/*
 * Turns link texts from the system into a parsed list and makes that list known to the
 * application. Launch arguments and posted URLs both become an Opened run event, whose handler
 * emits the list as JSON to event listeners and then stores it in DeepLinkState, where the
 * get_current command reads it. Setup has to create that state before an Opened event is handled,
 * because the handler ignores the event without it. A mutex guards the stored list, as reads and
 * writes may come from different threads.
 */
#include "deep_link/deep_link.h"

#include <algorithm>
#include <memory>
#include <utility>

#include "events/events.h"
#include "kernel/app.h"
#include "os/conventions.h"

namespace dovra {

namespace {

constexpr std::string_view kUnsupported = "unsupported platform";

// Resolves to null until an open request has been stored. A request whose texts all failed to
// parse resolves to an empty array instead.
void getCurrentCommand(Invocation& call) {
  auto* state = call.app().state().find<DeepLinkState>();
  auto links = state != nullptr ? state->currentLinks() : std::nullopt;
  if (!links) return call.resolve(nullptr);
  call.resolve(encodeLinkList(*links));
}

// Registering a scheme at run time is not supported: the application package declares it.
void registrationCommand(Invocation& call) {
  // Read first, so that a bad protocol argument is reported as such and not as an unsupported
  // platform.
  auto protocol = call.arg<std::string>("protocol");
  if (!protocol) return call.reject(protocol.error());
  call.reject(std::string(kUnsupported));
}

void raiseOpened(App& app, const RunEvent& event) {
  auto* state = app.state().find<DeepLinkState>();
  if (state == nullptr) return;
  // Listeners see the event while the current links are still the previous ones.
  (void)eventsOf(app).emit(kNewUrlEvent, encodeLinkList(event.urls));
  state->replaceCurrentLinks(event.urls);
}

RunEvent openedEvent(const std::vector<std::string>& urls) {
  RunEvent opened = RunEvent::of(RunEvent::Kind::Opened);
  opened.urls = parseOpenedUrls(urls);
  return opened;
}

// On Linux the system starts the application with the link as an argument. It is taken in
// while the application is built, so ahead of every link that arrives later, and raised
// with them right after the ready event.
void takeInLaunchArguments(App& app) {
  if (os::linkArrival() != os::LinkArrival::LaunchArguments) return;
  const auto* environment = app.state().find<ProcessEnvironment>();
  if (environment == nullptr) return;
  auto links = urlArgumentsOf(environment->args, app.settings().deepLinkSchemes);
  // With no link the event is skipped, so a plain launch leaves the current links unset rather
  // than empty.
  if (!links.empty()) app.dispatch(openedEvent(links));
}

void onRunEvent(App& app, const RunEvent& event) {
  if (event.kind == RunEvent::Kind::Opened) raiseOpened(app, event);
}

}  // namespace

std::optional<std::vector<url::Url>> DeepLinkState::currentLinks() const {
  std::lock_guard lock(mutex_);
  // Returns a copy made under the lock, so a later replacement does not change the caller's list.
  return current_;
}

void DeepLinkState::replaceCurrentLinks(std::vector<url::Url> links) {
  std::lock_guard lock(mutex_);
  current_ = std::move(links);
}

std::vector<url::Url> parseOpenedUrls(const std::vector<std::string>& urls) {
  std::vector<url::Url> parsed;
  for (const auto& text : urls) {
    auto link = url::Url::parse(text);
    if (link) parsed.push_back(std::move(link).value());
  }
  return parsed;
}

void postOpenedUrls(App& app, const std::vector<std::string>& urls) {
  // The texts are parsed here, on the calling thread. The posted task holds app by reference, so
  // app must still exist when it runs.
  app.platform().post([&app, opened = openedEvent(urls)] { app.dispatch(opened); });
}

std::vector<std::string> urlArgumentsOf(const std::vector<std::string>& argv,
                                        const std::vector<std::string>& schemes) {
  std::vector<std::string> links;
  for (size_t i = 1; i < argv.size(); ++i) {
    auto link = url::Url::parse(argv[i]);
    if (!link) continue;
    // The parser lower-cases the scheme; the settings name schemes in lower case.
    if (std::find(schemes.begin(), schemes.end(), link->scheme()) != schemes.end())
      links.push_back(argv[i]);
  }
  return links;
}

std::optional<std::vector<url::Url>> decodeLinkList(std::string_view payloadJson) {
  auto payload = nlohmann::json::parse(payloadJson, nullptr, false);
  if (payload.is_discarded() || !payload.is_array()) return std::nullopt;
  std::vector<url::Url> links;
  for (const auto& element : payload) {
    // One bad element rejects the whole payload, unlike parseOpenedUrls, which drops the bad text
    // and keeps the rest.
    if (!element.is_string()) return std::nullopt;
    auto link = url::Url::parse(element.get_ref<const std::string&>());
    if (!link) return std::nullopt;
    links.push_back(std::move(link).value());
  }
  return links;
}

nlohmann::json encodeLinkList(const std::vector<url::Url>& links) {
  // Made an array explicitly, since a default JSON value is null and an empty list must encode as
  // [].
  nlohmann::json array = nlohmann::json::array();
  for (const auto& link : links) array.push_back(link.href());
  return array;
}

uint32_t subscribeOpenedLinks(App& app, std::function<void(std::vector<url::Url>)> subscriber) {
  return eventsOf(app).listen(
      std::string(kNewUrlEvent), EventTarget::app(),
      [subscriber = std::move(subscriber)](uint32_t, const std::string& payloadJson) {
        auto links = decodeLinkList(payloadJson);
        // A payload that does not decode is ignored, as pages can raise events too, with a payload
        // of their choice.
        if (links) subscriber(std::move(*links));
      });
}

Service makeDeepLinkService() {
  Service service;
  service.name = "deep-link";
  service.commands = {
      {"get_current", workerCommand(getCurrentCommand)},
      {"register", workerCommand(registrationCommand)},
      {"unregister", workerCommand(registrationCommand)},
      {"is_registered", workerCommand(registrationCommand)},
  };
  service.setup = [](App& app, const nlohmann::json* section) -> Status {
    app.state().emplace<DeepLinkState>(section != nullptr ? *section : nlohmann::json());
    // Comes after the state is stored, because raiseOpened drops links when it finds no state.
    takeInLaunchArguments(app);
    return {};
  };
  service.onRunEvent = onRunEvent;
  return service;
}

}  // namespace dovra
