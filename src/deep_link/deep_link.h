// Deep-link intake: links the system hands to the application (the sign-in return link of
// the `dovra` scheme) are raised as the event "deep-link://new-url" and kept as the current
// links; the "deep-link" service answers the pages' deep-link commands.
#pragma once

#include <cstdint>
#include <functional>
#include <mutex>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include <nlohmann/json.hpp>

#include "kernel/service.h"
#include "url/url.h"

namespace dovra {

class App;

inline constexpr std::string_view kNewUrlEvent = "deep-link://new-url";

// The deep-link record, stored in the App's state by the service's setup step.
class DeepLinkState {
 public:
  explicit DeepLinkState(nlohmann::json settings) : settings_(std::move(settings)) {}

  // The links of the most recent open request; none before the first one.
  std::optional<std::vector<url::Url>> currentLinks() const;
  void replaceCurrentLinks(std::vector<url::Url> links);
  const nlohmann::json& settings() const { return settings_; }

 private:
  mutable std::mutex mutex_;
  std::optional<std::vector<url::Url>> current_;
  nlohmann::json settings_;
};

// The opened-links intake: parses each string (dropping those that do not parse) and posts
// the list, even when empty, as an "opened" run event on the main thread's loop. Any thread.
void postOpenedUrls(App& app, const std::vector<std::string>& urls);
std::vector<url::Url> parseOpenedUrls(const std::vector<std::string>& urls);

// The arguments after the program path that are links of the application's own deep-link
// `schemes` (absolute URLs whose scheme is one of them): how links reach the application on
// Linux, on the first launch and through a later launch's hand-over. Other arguments that
// happen to parse as URLs ("localhost:8080", "C:/x", "https://…") are not links to it.
std::vector<std::string> urlArgumentsOf(const std::vector<std::string>& argv,
                                        const std::vector<std::string>& schemes);

// A "deep-link://new-url" payload as a list of URLs: a JSON array of texts that all parse as
// absolute URLs; none otherwise.
std::optional<std::vector<url::Url>> decodeLinkList(std::string_view payloadJson);
nlohmann::json encodeLinkList(const std::vector<url::Url>& links);

// Registers a native listener for "deep-link://new-url" (target "App") that passes each
// decodable payload to `subscriber`; returns the listener id.
uint32_t subscribeOpenedLinks(App& app, std::function<void(std::vector<url::Url>)> subscriber);

Service makeDeepLinkService();

}  // namespace dovra
