// The application menu on Linux: the portable MenuModel rendered as a GtkMenuBar with
// keyboard accelerators, its standard actions carried out on the window and its web view.
#pragma once

#include <gtk/gtk.h>
#include <webkit2/webkit2.h>

#include <functional>
#include <string>

#include "platform/menu_model.h"

namespace dovra::gtk {

// The actions that need the application rather than the window.
struct MenuHandlers {
  std::function<void()> about;  // show the About panel (product name and version)
  std::function<void()> quit;   // end the program the way the system's terminate does
};

// Builds the menu bar of `menu` for `window` (in its Linux form, see linuxMenu; a menu
// without items is left out) and returns it as a floating widget to pack above the web
// view. Adds an accelerator group with the items' keys to `window`, and makes the focused
// web view see every key before those accelerators do: page key handlers and WebKit's own
// editing keys keep working, and a key the page leaves unused then activates its menu
// item. Main thread; once per window.
//
// Close Window, Minimize, Zoom, Toggle Full Screen and Hide act on `window`; the edit items
// run WebKit editing commands on `webView`; About and Quit go to `handlers` (a missing quit
// handler closes the window instead). No item reaches the page's commands or events.
GtkWidget* buildMenuBar(const MenuModel& menu, GtkWindow* window, WebKitWebView* webView,
                        MenuHandlers handlers);

// What the About dialog shows: the program's name and version, and its logo: the icon the
// theme has under `iconName` (the name the package installs the application's icon by, its
// identifier), else `fallbackIcon` (the built-in window icon, may be null) enlarged.
struct AboutDetails {
  std::string name;
  std::string version;
  std::string iconName;
  GdkPixbuf* fallbackIcon = nullptr;
};

// Shows the About dialog, kept above `parent` (may be null) but not modal. A second call
// while it is open brings the open one to the front.
void showAboutDialog(GtkWindow* parent, const AboutDetails& details);

}  // namespace dovra::gtk
