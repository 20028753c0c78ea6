#include "platform/gtk/gtk_menu.h"

#include <algorithm>
#include <memory>
#include <utility>

#include "platform/gtk/gobject_ref.h"

namespace dovra::gtk {
namespace {

constexpr char kStateKey[] = "dovra-menu-bar-state";
constexpr char kActionKey[] = "dovra-menu-action";
constexpr char kAboutDialogKey[] = "dovra-about-dialog";
constexpr int kAboutLogoSize = 128;  // what GtkAboutDialog shows a themed logo at

// What the items of one menu bar act on. Owned by the menu bar; the window and web view
// are watched with weak pointers so that a late activation never touches a freed object.
class MenuBarState {
 public:
  MenuBarState(GtkWindow* window, WebKitWebView* webView, MenuHandlers handlers)
      : window_(window), webView_(webView), handlers_(std::move(handlers)) {
    watch(reinterpret_cast<gpointer*>(&window_));
    watch(reinterpret_cast<gpointer*>(&webView_));
  }
  ~MenuBarState() {
    unwatch(reinterpret_cast<gpointer*>(&window_));
    unwatch(reinterpret_cast<gpointer*>(&webView_));
  }
  MenuBarState(const MenuBarState&) = delete;
  MenuBarState& operator=(const MenuBarState&) = delete;

  GtkWindow* window() const { return window_; }
  WebKitWebView* webView() const { return webView_; }
  const MenuHandlers& handlers() const { return handlers_; }

 private:
  static void watch(gpointer* slot) {
    if (*slot) g_object_add_weak_pointer(G_OBJECT(*slot), slot);
  }
  static void unwatch(gpointer* slot) {
    if (*slot) g_object_remove_weak_pointer(G_OBJECT(*slot), slot);
  }

  GtkWindow* window_;
  WebKitWebView* webView_;
  MenuHandlers handlers_;
};

MenuBarState* stateOf(gpointer menuBar) {
  return static_cast<MenuBarState*>(g_object_get_data(G_OBJECT(menuBar), kStateKey));
}

const char* editingCommand(MenuAction action) {
  switch (action) {
    case MenuAction::Undo:
      return WEBKIT_EDITING_COMMAND_UNDO;
    case MenuAction::Redo:
      return WEBKIT_EDITING_COMMAND_REDO;
    case MenuAction::Cut:
      return WEBKIT_EDITING_COMMAND_CUT;
    case MenuAction::Copy:
      return WEBKIT_EDITING_COMMAND_COPY;
    case MenuAction::Paste:
      return WEBKIT_EDITING_COMMAND_PASTE;
    case MenuAction::SelectAll:
      return WEBKIT_EDITING_COMMAND_SELECT_ALL;
    default:
      return nullptr;
  }
}

bool isFullscreen(GtkWindow* window) {
  GdkWindow* surface = gtk_widget_get_window(GTK_WIDGET(window));
  return surface && (gdk_window_get_state(surface) & GDK_WINDOW_STATE_FULLSCREEN);
}

void perform(const MenuBarState& state, MenuAction action) {
  GtkWindow* window = state.window();
  if (const char* command = editingCommand(action)) {
    // Acts on whatever has focus inside the page, as the page's own shortcut would.
    if (state.webView()) webkit_web_view_execute_editing_command(state.webView(), command);
    return;
  }
  switch (action) {
    case MenuAction::About:
      if (state.handlers().about) state.handlers().about();
      return;
    case MenuAction::Quit:
      if (state.handlers().quit) {
        state.handlers().quit();
      } else if (window) {
        gtk_window_close(window);
      }
      return;
    case MenuAction::CloseWindow:
      // Exactly like the title bar's close button: the window is asked, then closes.
      if (window) gtk_window_close(window);
      return;
    case MenuAction::Hide:
    case MenuAction::Minimize:
      // Linux has no hidden-application state; iconifying keeps the window reachable.
      if (window) gtk_window_iconify(window);
      return;
    case MenuAction::Zoom:
      if (!window) return;
      if (gtk_window_is_maximized(window)) {
        gtk_window_unmaximize(window);
      } else {
        gtk_window_maximize(window);
      }
      return;
    case MenuAction::ToggleFullScreen:
      if (!window) return;
      if (isFullscreen(window)) {
        gtk_window_unfullscreen(window);
      } else {
        gtk_window_fullscreen(window);
      }
      return;
    default:
      // Services and Hide Others have no Linux counterpart and are never rendered.
      return;
  }
}

void onItemActivated(GtkMenuItem* item, gpointer menuBar) {
  MenuBarState* state = stateOf(menuBar);
  if (!state) return;
  auto action =
      static_cast<MenuAction>(GPOINTER_TO_INT(g_object_get_data(G_OBJECT(item), kActionKey)));
  perform(*state, action);
}

// GtkWindow's own key handling tries accelerators before the focused widget, which would
// take Ctrl+C, Ctrl+Z and the like away from the page. With the web view focused, offer it
// the key first. WebKit claims every key at once and hands it to the page; a key the page
// leaves unused comes back through the window a second time, when the view lets it pass,
// and only then do the menu accelerators and the window's own bindings see it.
gboolean onWindowKeyPress(GtkWidget* widget, GdkEventKey* event, gpointer menuBar) {
  MenuBarState* state = stateOf(menuBar);
  if (!state || !state->webView()) return GDK_EVENT_PROPAGATE;
  GtkWindow* window = GTK_WINDOW(widget);
  GtkWidget* view = GTK_WIDGET(state->webView());
  GtkWidget* focus = gtk_window_get_focus(window);
  if (!focus || (focus != view && !gtk_widget_is_ancestor(focus, view))) return GDK_EVENT_PROPAGATE;

  if (gtk_window_propagate_key_event(window, event)) return GDK_EVENT_STOP;
  if (gtk_window_activate_key(window, event)) return GDK_EVENT_STOP;
  gtk_bindings_activate_event(G_OBJECT(window), event);
  // Stop here in every case: the window's default handler would hand the key to the web
  // view once more, which would deliver it to the page a second time.
  return GDK_EVENT_STOP;
}

GdkModifierType gdkModifiers(unsigned modifiers) {
  unsigned mask = 0;
  if (modifiers & (kControl | kCommand)) mask |= GDK_CONTROL_MASK;
  if (modifiers & kShift) mask |= GDK_SHIFT_MASK;
  if (modifiers & kOption) mask |= GDK_MOD1_MASK;
  return static_cast<GdkModifierType>(mask);
}

void addAccelerator(GtkWidget* item, GtkAccelGroup* group, const KeyEquivalent& key) {
  guint keyval = gdk_keyval_from_name(key.key.c_str());
  GdkModifierType mods = gdkModifiers(key.modifiers);
  if (keyval == GDK_KEY_VoidSymbol || !gtk_accelerator_valid(keyval, mods)) return;
  gtk_widget_add_accelerator(item, "activate", group, keyval, mods, GTK_ACCEL_VISIBLE);
}

GtkWidget* buildItem(const MenuItem& entry, GtkAccelGroup* group, GtkWidget* menuBar) {
  if (entry.isSeparator()) return gtk_separator_menu_item_new();
  GtkWidget* item = gtk_menu_item_new_with_label(entry.label.c_str());
  g_object_set_data(G_OBJECT(item), kActionKey, GINT_TO_POINTER(static_cast<int>(entry.action)));
  // Disconnected automatically when the menu bar goes away.
  g_signal_connect_object(item, "activate", G_CALLBACK(onItemActivated), menuBar, GConnectFlags(0));
  if (entry.key) addAccelerator(item, group, *entry.key);
  return item;
}

// The installed application icon when the theme has it (GTK picks its size, up to 128
// pixels); else the built-in one, enlarged by whole pixels to about that size (it is pixel
// art), rather than the default window icon's 32 pixels.
void setLogo(GtkAboutDialog* about, const AboutDetails& details) {
  GtkIconTheme* theme = gtk_icon_theme_get_default();
  if (!details.iconName.empty() && theme &&
      gtk_icon_theme_has_icon(theme, details.iconName.c_str())) {
    gtk_about_dialog_set_logo_icon_name(about, details.iconName.c_str());
    return;
  }
  GdkPixbuf* icon = details.fallbackIcon;
  if (!icon) return;
  int width = gdk_pixbuf_get_width(icon);
  int height = gdk_pixbuf_get_height(icon);
  int scale = std::max(1, kAboutLogoSize / std::max({width, height, 1}));
  auto logo = GObjectRef<GdkPixbuf>::adopt(
      gdk_pixbuf_scale_simple(icon, width * scale, height * scale, GDK_INTERP_NEAREST));
  gtk_about_dialog_set_logo(about, logo ? logo.get() : icon);
}

}  // namespace

GtkWidget* buildMenuBar(const MenuModel& menu, GtkWindow* window, WebKitWebView* webView,
                        MenuHandlers handlers) {
  GtkWidget* menuBar = gtk_menu_bar_new();
  g_object_set_data_full(G_OBJECT(menuBar), kStateKey,
                         new MenuBarState(window, webView, std::move(handlers)),
                         [](gpointer state) { delete static_cast<MenuBarState*>(state); });

  // The window holds the group from here on; this reference goes at the end.
  auto group = GObjectRef<GtkAccelGroup>::adopt(gtk_accel_group_new());
  gtk_window_add_accel_group(window, group.get());

  for (const Submenu& submenu : linuxMenu(menu).menus) {
    // A menu without items (Help, which only macOS fills) would open an empty popup: a GTK
    // menu bar shows no such menu.
    if (submenu.items.empty()) continue;
    GtkWidget* top = gtk_menu_item_new_with_label(submenu.title.c_str());
    GtkWidget* dropDown = gtk_menu_new();
    gtk_menu_set_accel_group(GTK_MENU(dropDown), group.get());
    for (const MenuItem& entry : submenu.items) {
      gtk_menu_shell_append(GTK_MENU_SHELL(dropDown), buildItem(entry, group.get(), menuBar));
    }
    gtk_menu_item_set_submenu(GTK_MENU_ITEM(top), dropDown);
    gtk_menu_shell_append(GTK_MENU_SHELL(menuBar), top);
  }

  g_signal_connect_object(window, "key-press-event", G_CALLBACK(onWindowKeyPress), menuBar,
                          GConnectFlags(0));
  gtk_widget_show_all(menuBar);
  return menuBar;
}

void showAboutDialog(GtkWindow* parent, const AboutDetails& details) {
  if (parent) {
    if (auto* open =
            static_cast<GtkWindow*>(g_object_get_data(G_OBJECT(parent), kAboutDialogKey))) {
      gtk_window_present(open);
      return;
    }
  }
  GtkWidget* dialog = gtk_about_dialog_new();
  auto* about = GTK_ABOUT_DIALOG(dialog);
  gtk_about_dialog_set_program_name(about, details.name.c_str());
  gtk_about_dialog_set_version(about, details.version.c_str());
  setLogo(about, details);
  gtk_window_set_title(GTK_WINDOW(dialog), ("About " + details.name).c_str());
  if (parent) {
    // Not modal, like the standard About panel: the window stays usable and closable.
    gtk_window_set_transient_for(GTK_WINDOW(dialog), parent);
    gtk_window_set_destroy_with_parent(GTK_WINDOW(dialog), TRUE);
    // Remembered on the parent while open; forgotten when the dialog is destroyed.
    g_object_set_data(G_OBJECT(parent), kAboutDialogKey, dialog);
    g_signal_connect_object(dialog, "destroy", G_CALLBACK(+[](GtkWidget*, gpointer owner) {
                              g_object_set_data(G_OBJECT(owner), kAboutDialogKey, nullptr);
                            }),
                            parent, GConnectFlags(0));
  }
  g_signal_connect(dialog, "response", G_CALLBACK(gtk_widget_destroy), nullptr);
  gtk_widget_show(dialog);
}

}  // namespace dovra::gtk
