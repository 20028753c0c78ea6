// The compiled-in, read-only settings: what the application is, how its one window and
// its web content are set up, and the security layer. Built once at start-up.
#pragma once

#include <array>
#include <cstdint>
#include <optional>
#include <string>
#include <vector>

#include <nlohmann/json.hpp>

#include "platform/platform.h"
#include "platform/window_settings.h"
#include "support/result.h"
#include "url/url.h"

namespace dovra {

struct SemanticVersion {
  uint64_t major = 0, minor = 0, patch = 0;
  std::string preRelease, build;
  std::string text() const;
};
Result<SemanticVersion> parseSemanticVersion(std::string_view text);

struct ProductInfo {
  std::string name;
  SemanticVersion version;
  std::string versionText;
  std::string description;
  std::string packageName;
  std::string authors;
};

struct SecuritySettings {
  std::optional<std::string> contentSecurityPolicy;
  std::optional<std::string> developmentContentSecurityPolicy;
  bool freezeObjectPrototype = false;
  bool policyRewriteDisabled = false;
  bool localFileProtocolEnabled = false;
  std::vector<std::string> localFileProtocolScope;
  std::string bridgePattern = "brownfield";
  std::vector<std::string> capabilityFilter;
  std::optional<std::string> extraResponseHeaders;
};

struct ShellSettings {
  ProductInfo product;
  std::string identifier;
  url::Url developmentUrl;
  url::Url frontEndUrl;
  std::vector<WindowSettings> windows;
  SecuritySettings security;
  std::vector<std::string> bundleIcons;
  std::vector<std::string> deepLinkSchemes;
  bool globalApiObject = false;
  bool privateWindowApi = false;
  std::optional<std::string> menuBarIcon;
  // Settings sections of the services, by service name ("deep-link" only).
  nlohmann::json serviceSections = nlohmann::json::object();
};

inline constexpr int kIconSize = 32;
using WindowIcon = std::array<uint8_t, kIconSize * kIconSize * 4>;  // RGBA, row-major

struct EmbeddedFile {
  std::string path;
  std::string contents;
};

// The compiled-in settings of this program (identity, front-end URL from the build
// settings, the one window, security, deep-link schemes and the "deep-link" section).
// Fails only when a compiled-in value does not parse.
Result<ShellSettings> buildShellSettings();

// What the platform shows of the application: product name, version and identifier.
platform::AppIdentity appIdentity(const ShellSettings& settings);

// Resolves a window's `url` against the front-end URL: "index.html" is the front-end
// URL itself; anything else is resolved as a relative reference.
Result<url::Url> resolveWindowUrl(std::string_view windowUrl, const url::Url& frontEndUrl);

}  // namespace dovra
