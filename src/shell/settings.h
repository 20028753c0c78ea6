// The compiled-in, read-only settings: what the application is, how its one window and
// its web content are set up, and the security layer. Built once at start-up.
#pragma once

#include <array>
#include <cstdint>
#include <optional>
#include <string>
#include <vector>

#include <nlohmann/json.hpp>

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

enum class TitleBarStyle { Visible, Transparent, Overlay };

struct LogicalPosition {
  double x = 0, y = 0;
  bool operator==(const LogicalPosition&) const = default;
};

// Sizes and positions are logical pixels.
struct WindowSettings {
  std::string label = "main";
  bool create = true;
  std::string url = "index.html";
  std::optional<std::string> userAgent;
  bool dragDropEnabled = true;
  bool center = false;
  std::optional<double> x, y;
  double width = 800, height = 600;
  std::optional<double> minWidth, minHeight, maxWidth, maxHeight;
  bool preventOverflow = false;
  bool resizable = true, maximizable = true, minimizable = true, closable = true;
  std::string title = "dovra";
  bool fullscreen = false;
  bool focus = true, focusable = true;
  bool transparent = false;
  bool maximized = false;
  bool visible = true;
  bool decorations = true;
  bool alwaysOnBottom = false, alwaysOnTop = false, visibleOnAllWorkspaces = false;
  bool contentProtected = false;
  bool skipTaskbar = false;
  std::optional<std::string> theme;
  TitleBarStyle titleBarStyle = TitleBarStyle::Visible;
  std::optional<LogicalPosition> trafficLightPosition;
  bool hiddenTitle = false;
  bool acceptFirstMouse = false;
  std::optional<std::string> tabbingIdentifier;
  bool shadow = true;
  std::optional<std::vector<std::string>> windowEffects;
  bool incognito = false;
  std::optional<std::string> parent;
  std::optional<std::string> proxyUrl;
  bool zoomHotkeysEnabled = false;
  bool browserExtensionsEnabled = false;
  std::optional<bool> devtools;
  std::optional<std::string> backgroundColor;
  std::optional<bool> backgroundThrottling;
  bool javascriptDisabled = false;
  bool allowLinkPreview = true;
  std::optional<std::string> dataDirectory;
  std::optional<std::string> dataStoreIdentifier;
  std::string scrollBarStyle = "default";
  bool generalAutofillEnabled = true;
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

// Resolves a window's `url` against the front-end URL: "index.html" is the front-end
// URL itself; anything else is resolved as a relative reference.
Result<url::Url> resolveWindowUrl(std::string_view windowUrl, const url::Url& frontEndUrl);

}  // namespace dovra
