// The application menu as a portable model: menus, items, standard actions and key
// equivalents. Each backend renders it with its own toolkit (an NSMenu bar on macOS, a
// GtkMenuBar on Linux); no item calls a page command or raises a page event.
#pragma once

#include <optional>
#include <string>
#include <string_view>
#include <vector>

namespace dovra {

// The standard action an item performs. Backends map each one to the toolkit's own
// action (an AppKit selector, a GTK window call or a WebKit editing command).
enum class MenuAction {
  About,
  Services,
  Hide,
  HideOthers,
  Quit,
  CloseWindow,
  Undo,
  Redo,
  Cut,
  Copy,
  Paste,
  SelectAll,
  ToggleFullScreen,
  Minimize,
  Zoom,
};

std::string_view menuActionName(MenuAction action);  // "about", "close-window", ... for diagnostics

// Modifier flags of a key equivalent, combined with `|`.
enum KeyModifier : unsigned {
  kNoModifier = 0,
  kCommand = 1u << 0,
  kShift = 1u << 1,
  kOption = 1u << 2,  // Alt on Linux
  kControl = 1u << 3,
};

struct KeyEquivalent {
  std::string key;  // a lower-case letter ("q"), or a named key ("F11")
  unsigned modifiers = kNoModifier;

  bool operator==(const KeyEquivalent&) const = default;
};

struct MenuItem {
  enum class Kind { Action, Separator };
  Kind kind = Kind::Action;
  std::string label;                      // empty for a separator
  MenuAction action = MenuAction::About;  // meaningful for Kind::Action only
  std::optional<KeyEquivalent> key;

  bool isSeparator() const { return kind == Kind::Separator; }
  bool operator==(const MenuItem&) const = default;
};

// Identifiers by which the installer finds the submenus it hands to the system.
inline constexpr std::string_view kWindowMenuId = "dovra.menu.window";
inline constexpr std::string_view kHelpMenuId = "dovra.menu.help";

struct Submenu {
  std::string title;
  std::string identifier;  // kWindowMenuId, kHelpMenuId, or empty
  std::vector<MenuItem> items;

  bool operator==(const Submenu&) const = default;
};

struct MenuModel {
  std::vector<Submenu> menus;  // in menu-bar order; the first is the application menu

  // The submenu carrying `identifier`, or null.
  const Submenu* findSubmenu(std::string_view identifier) const;
};

// "<word> <name>" with the name trimmed of surrounding white space; the bare word when the
// system reports no name (or only white space).
std::string labelWithAppName(std::string_view word,
                             const std::optional<std::string>& systemAppName);

// The default menu bar: application menu (titled `productName`), File, Edit, View, Window
// and Help. `systemAppName` is the name the operating system knows the running program by.
MenuModel makeDefaultMenu(std::optional<std::string> systemAppName,
                          std::string productName = "dovra");

// The menu as Linux shows it: items without a Linux meaning (Services, Hide Others) left out,
// separators that would then double up or dangle dropped, Command keys on Ctrl, Option on
// Alt, and full screen on F11 (Linux's own convention instead of Control-Command-F).
MenuModel linuxMenu(const MenuModel& menu);

}  // namespace dovra
