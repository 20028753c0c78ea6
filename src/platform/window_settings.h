// How the one window and its web view are set up: part of the seam, since every backend
// builds its window from it.
#pragma once

#include <optional>
#include <string>
#include <vector>

namespace dovra {

enum class TitleBarStyle { Visible, Transparent, Overlay };

// Needs its own equality: without it the defaulted comparison of WindowSettings, which holds an
// optional LogicalPosition, would be deleted.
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
  // Each coordinate can be set without the other, and an unset one is not the same as 0.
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
  // Unset and an empty list are different values here, and they compare unequal.
  std::optional<std::vector<std::string>> windowEffects;
  bool incognito = false;
  std::optional<std::string> parent;
  std::optional<std::string> proxyUrl;
  bool zoomHotkeysEnabled = false;
  bool browserExtensionsEnabled = false;
  // Three states: unset, false and true. Testing the optional itself only tells whether a value
  // was given, so a set false still passes `if (devtools)`; read the value as well.
  std::optional<bool> devtools;
  std::optional<std::string> backgroundColor;
  std::optional<bool> backgroundThrottling;
  bool javascriptDisabled = false;
  bool allowLinkPreview = true;
  std::optional<std::string> dataDirectory;
  std::optional<std::string> dataStoreIdentifier;
  std::string scrollBarStyle = "default";
  bool generalAutofillEnabled = true;

  // Compares member by member, so a new field joins the comparison without any change here. The
  // doubles are compared exactly: widths of 800 and 800.5 make two settings unequal.
  bool operator==(const WindowSettings&) const = default;
};

}  // namespace dovra
