// GoogleTest printers for the project's types, so a failed EXPECT_EQ shows what differs.
#pragma once

#include <ostream>
#include <sstream>
#include <string>
#include <string_view>

#include <gtest/gtest.h>

#include "platform/window_settings.h"

namespace dovra {

// GoogleTest finds PrintTo through the argument's namespace, so these overloads must stay beside
// the types they print; elsewhere it would quietly fall back to its default output.
inline void PrintTo(const LogicalPosition& position, std::ostream* out) {
  *out << "(" << position.x << ", " << position.y << ")";
}

// Without a default case, compilers that warn about unhandled enumerators can point out a new one.
// Until it has a case it prints as a number, such as TitleBarStyle(7).
inline void PrintTo(TitleBarStyle style, std::ostream* out) {
  switch (style) {
    case TitleBarStyle::Visible:
      *out << "Visible";
      return;
    case TitleBarStyle::Transparent:
      *out << "Transparent";
      return;
    case TitleBarStyle::Overlay:
      *out << "Overlay";
      return;
  }
  *out << "TitleBarStyle(" << static_cast<int>(style) << ")";
}

// Every field as `name: value`, one a line. The structured binding names each field once:
// a field added to WindowSettings stops this from compiling until it is printed too.
inline void PrintTo(const WindowSettings& w, std::ostream* out) {
  // Names bind by position, so this list must follow the declaration order in WindowSettings.
  // Swapping two members of the same type in one place only would still compile, and print each
  // value under the other's name.
  const auto& [label, create, url, userAgent, dragDropEnabled, center, x, y, width, height,
               minWidth, minHeight, maxWidth, maxHeight, preventOverflow, resizable, maximizable,
               minimizable, closable, title, fullscreen, focus, focusable, transparent, maximized,
               visible, decorations, alwaysOnBottom, alwaysOnTop, visibleOnAllWorkspaces,
               contentProtected, skipTaskbar, theme, titleBarStyle, trafficLightPosition,
               hiddenTitle, acceptFirstMouse, tabbingIdentifier, shadow, windowEffects, incognito,
               parent, proxyUrl, zoomHotkeysEnabled, browserExtensionsEnabled, devtools,
               backgroundColor, backgroundThrottling, javascriptDisabled, allowLinkPreview,
               dataDirectory, dataStoreIdentifier, scrollBarStyle, generalAutofillEnabled] = w;
  *out << "WindowSettings {";
  // Values go through GoogleTest's printing, which picks up the overloads above and puts strings
  // in quotes, so an empty one still shows.
  auto field = [out](std::string_view name, const auto& value) {
    *out << "\n  " << name << ": " << ::testing::PrintToString(value);
  };
// The label is made from the variable's own name, so the two can't drift apart:
// DOVRA_PRINT_FIELD(x) becomes field("x", x). Give each name bound above its line here, as the
// language checks only the binding.
#define DOVRA_PRINT_FIELD(name) field(#name, name)
  DOVRA_PRINT_FIELD(label);
  DOVRA_PRINT_FIELD(create);
  DOVRA_PRINT_FIELD(url);
  DOVRA_PRINT_FIELD(userAgent);
  DOVRA_PRINT_FIELD(dragDropEnabled);
  DOVRA_PRINT_FIELD(center);
  DOVRA_PRINT_FIELD(x);
  DOVRA_PRINT_FIELD(y);
  DOVRA_PRINT_FIELD(width);
  DOVRA_PRINT_FIELD(height);
  DOVRA_PRINT_FIELD(minWidth);
  DOVRA_PRINT_FIELD(minHeight);
  DOVRA_PRINT_FIELD(maxWidth);
  DOVRA_PRINT_FIELD(maxHeight);
  DOVRA_PRINT_FIELD(preventOverflow);
  DOVRA_PRINT_FIELD(resizable);
  DOVRA_PRINT_FIELD(maximizable);
  DOVRA_PRINT_FIELD(minimizable);
  DOVRA_PRINT_FIELD(closable);
  DOVRA_PRINT_FIELD(title);
  DOVRA_PRINT_FIELD(fullscreen);
  DOVRA_PRINT_FIELD(focus);
  DOVRA_PRINT_FIELD(focusable);
  DOVRA_PRINT_FIELD(transparent);
  DOVRA_PRINT_FIELD(maximized);
  DOVRA_PRINT_FIELD(visible);
  DOVRA_PRINT_FIELD(decorations);
  DOVRA_PRINT_FIELD(alwaysOnBottom);
  DOVRA_PRINT_FIELD(alwaysOnTop);
  DOVRA_PRINT_FIELD(visibleOnAllWorkspaces);
  DOVRA_PRINT_FIELD(contentProtected);
  DOVRA_PRINT_FIELD(skipTaskbar);
  DOVRA_PRINT_FIELD(theme);
  DOVRA_PRINT_FIELD(titleBarStyle);
  DOVRA_PRINT_FIELD(trafficLightPosition);
  DOVRA_PRINT_FIELD(hiddenTitle);
  DOVRA_PRINT_FIELD(acceptFirstMouse);
  DOVRA_PRINT_FIELD(tabbingIdentifier);
  DOVRA_PRINT_FIELD(shadow);
  DOVRA_PRINT_FIELD(windowEffects);
  DOVRA_PRINT_FIELD(incognito);
  DOVRA_PRINT_FIELD(parent);
  DOVRA_PRINT_FIELD(proxyUrl);
  DOVRA_PRINT_FIELD(zoomHotkeysEnabled);
  DOVRA_PRINT_FIELD(browserExtensionsEnabled);
  DOVRA_PRINT_FIELD(devtools);
  DOVRA_PRINT_FIELD(backgroundColor);
  DOVRA_PRINT_FIELD(backgroundThrottling);
  DOVRA_PRINT_FIELD(javascriptDisabled);
  DOVRA_PRINT_FIELD(allowLinkPreview);
  DOVRA_PRINT_FIELD(dataDirectory);
  DOVRA_PRINT_FIELD(dataStoreIdentifier);
  DOVRA_PRINT_FIELD(scrollBarStyle);
  DOVRA_PRINT_FIELD(generalAutofillEnabled);
#undef DOVRA_PRINT_FIELD
  *out << "\n}";
}

namespace test {

// The lines in which the printed forms of `a` and `b` differ, as `- a's line` and `+ b's
// line` pairs: for a failure message when two multi-field values are not equal.
template <typename T>
std::string differences(const T& a, const T& b) {
  // Lines are paired by position, with no search for moved ones. That suits types that print a
  // fixed line for each field; an extra line near the top shifts all the pairs after it.
  std::istringstream left(::testing::PrintToString(a)), right(::testing::PrintToString(b));
  std::string out, l, r;
  for (;;) {
    // Both sides are read in every round to stay in step; joining the reads with && would skip the
    // right one once the left has ended.
    bool moreLeft = static_cast<bool>(std::getline(left, l));
    bool moreRight = static_cast<bool>(std::getline(right, r));
    // Unequal values can print alike, and the fixed text then keeps the message from being empty.
    if (!moreLeft && !moreRight) return out.empty() ? "(no printed difference)" : out;
    // A getline() on a stream already at its end leaves the previous line in place. With "1, 2"
    // against "1, 2, 2", one number a line, the leftover 2 would equal the third line and hide it;
    // cleared, it gives "- " and "+ 2".
    if (!moreLeft) l.clear();
    if (!moreRight) r.clear();
    if (l != r) out += "\n- " + l + "\n+ " + r;
  }
}

}  // namespace test
}  // namespace dovra
