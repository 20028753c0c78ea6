/*
 * Creates a top-level GTK window around a WebKitGTK web view, relays its signals to the core's
 * callbacks, and answers the core's questions about window, monitors and theme. The factory builds
 * the view first, starts its load, then makes the window around it, applies sizes and shows the
 * result. GTK and WebKit signals arrive in static handlers that get the object back from their
 * data pointer and consult callbacks_, where a callback may be empty. A non-null window_ marks a
 * live native window; the destroy handler clears it together with the other widget pointers. GDK's
 * logical coordinates are multiplied by the scale factor before they leave here.
 */
#include "platform/gtk/gtk_window.h"

#include <cctype>

#ifdef GDK_WINDOWING_X11
#include <gdk/gdkx.h>
#endif

#include "platform/gtk/bridge_channel.h"
#include "platform/gtk/glib_ptr.h"
#include "platform/gtk/gobject_ref.h"
#include "platform/gtk/gtk_downloads.h"
#include "platform/gtk/ipc_handlers.h"
#include "platform/user_script_join.h"

namespace dovra::gtk {
namespace {

// The name under which the web view carries a pointer back to its GtkWebWindow: set in
// buildWebView, read by fromView, cleared in onDestroy.
constexpr const char* kWindowKey = "dovra-window";
constexpr guint kInformationalAttentionMs = 1000;

// GDK gives the geometry in logical pixels, so position and size are both multiplied by the scale.
// A monitor at x 1920, 1280 wide with scale 2, is reported at 3840 and 2560 wide.
platform::Monitor describeMonitor(GdkMonitor* monitor) {
  GdkRectangle area;
  gdk_monitor_get_geometry(monitor, &area);
  double scale = gdk_monitor_get_scale_factor(monitor);
  const char* model = gdk_monitor_get_model(monitor);
  return platform::Monitor{
      .name = model ? model : "",
      .position = {area.x * scale, area.y * scale},
      .size = {area.width * scale, area.height * scale},
      .scaleFactor = scale,
  };
}

// A timestamp the window manager accepts for activation requests.
guint32 activationTime(GtkWidget* window) {
#ifdef GDK_WINDOWING_X11
  // Only a realized X11 window can be asked for the server's time. In the other cases, such as
  // Wayland or a window not yet realized, GDK_CURRENT_TIME stands in.
  GdkWindow* native = gtk_widget_get_window(window);
  if (native && GDK_IS_X11_WINDOW(native)) return gdk_x11_get_server_time(native);
#endif
  (void)window;
  return GDK_CURRENT_TIME;
}

// A navigation as the core is asked about it.
platform::NavigationRequest navigationRequest(WebKitNavigationAction* action,
                                              platform::NavigationKind kind) {
  // std::string must not be built from a null pointer, so a missing URI becomes an empty url.
  const char* uri = webkit_uri_request_get_uri(webkit_navigation_action_get_request(action));
  return platform::NavigationRequest{
      .url = uri ? uri : "",
      .kind = kind,
      .userGesture = webkit_navigation_action_is_user_gesture(action) != FALSE,
  };
}

}  // namespace

// Makes no native window yet: until create() has run buildWindow, hasNativeWindow() is false.
GtkWebWindow::GtkWebWindow(std::string label, platform::WindowCallbacks callbacks)
    : WindowBase(std::move(label), std::move(callbacks)) {}

GtkWebWindow::~GtkWebWindow() {
  callbacks_ = {};  // whoever listened may be gone already
  // Destroying here, in the destructor's body, lets onDestroy run while the members it uses still
  // exist, and ends the signals that carry this object as their data.
  destroy();
}

GtkWebWindow* GtkWebWindow::fromView(WebKitWebView* view) {
  // Null for a view that never got the key and, after onDestroy, for one whose window is gone.
  return static_cast<GtkWebWindow*>(g_object_get_data(G_OBJECT(view), kWindowKey));
}

std::unique_ptr<GtkWebWindow> GtkWebWindow::create(const WindowSettings& settings,
                                                   const std::string& url,
                                                   std::vector<platform::UserScript> scripts,
                                                   platform::WindowCallbacks callbacks,
                                                   const WindowParts& parts) {
  // The constructor is private, so std::make_unique could not call it.
  std::unique_ptr<GtkWebWindow> window(new GtkWebWindow(settings.label, std::move(callbacks)));
  // Has to precede buildWindow, which packs the drop area made here. The signals are connected
  // before the load starts, so the policy and load handlers are in place for the first navigation.
  window->buildWebView(settings, scripts, parts);
  window->onLoadFinished_ = parts.onLoadFinished;
  window->connectViewSignals();
  // The load goes first: the web process it starts takes longest, and comes up while the
  // window around the view is made (the program's first window loads GTK's theme), its menu
  // bar built, and it is sized and shown. Nothing of the load reaches this process before
  // the loop runs again, by when the window is whole.
  webkit_web_view_load_uri(window->view_, url.c_str());
  window->buildWindow(settings, parts.icon);
  window->connectWindowSignals();
  // Stays 0 when there is no menu bar, and applySizes then uses the settings' heights unchanged.
  int menuBarHeight = 0;
  if (parts.makeMenuBar) {
    if (GtkWidget* menuBar = parts.makeMenuBar(*window)) {
      // Packed from the start of the box while the drop area is packed from its end, so the bar
      // sits on top although it is added later.
      gtk_box_pack_start(GTK_BOX(window->box_), menuBar, FALSE, FALSE, 0);
      // The natural height is what the box will give the bar, because it is packed without
      // expanding.
      gtk_widget_get_preferred_height(menuBar, nullptr, &menuBarHeight);
    }
  }
  window->applySizes(settings, menuBarHeight);

  // Shows the contents only. The toplevel is handled separately, so a window set to be invisible
  // stays hidden but is complete when it is shown later.
  gtk_widget_show_all(window->box_);
  if (settings.visible) {
    if (settings.focus)
      gtk_window_present(GTK_WINDOW(window->window_));
    else
      gtk_widget_show(window->window_);
  }
  return window;
}

// Needs dropArea_ from buildWebView. Everything is set before the window is first shown; GTK
// remembers a maximize, fullscreen or stick request made this early and applies it when the window
// appears.
void GtkWebWindow::buildWindow(const WindowSettings& settings, GdkPixbuf* icon) {
  window_ = gtk_window_new(GTK_WINDOW_TOPLEVEL);
  GtkWindow* window = GTK_WINDOW(window_);
  gtk_window_set_title(window, settings.title.c_str());
  gtk_window_set_resizable(window, settings.resizable);
  gtk_window_set_decorated(window, settings.decorations);
  gtk_window_set_deletable(window, settings.closable);
  gtk_window_set_keep_above(window, settings.alwaysOnTop);
  gtk_window_set_keep_below(window, settings.alwaysOnBottom);
  gtk_window_set_skip_taskbar_hint(window, settings.skipTaskbar);
  gtk_window_set_accept_focus(window, settings.focusable);
  gtk_window_set_focus_on_map(window, settings.focus);
  if (settings.center) gtk_window_set_position(window, GTK_WIN_POS_CENTER);
  // A position needs both coordinates; with only one given, placement is left to the centering
  // above or to the window manager.
  if (settings.x && settings.y)
    gtk_window_move(window, static_cast<gint>(*settings.x), static_cast<gint>(*settings.y));
  if (settings.maximized) gtk_window_maximize(window);
  if (settings.fullscreen) gtk_window_fullscreen(window);
  if (settings.visibleOnAllWorkspaces) gtk_window_stick(window);
  if (icon) gtk_window_set_icon(window, icon);

  box_ = gtk_box_new(GTK_ORIENTATION_VERTICAL, 0);
  gtk_container_add(GTK_CONTAINER(window_), box_);
  // The box takes over the floating drop area, with the web view in it, and gives it all the space
  // the menu bar leaves.
  gtk_box_pack_end(GTK_BOX(box_), dropArea_, TRUE, TRUE, 0);
}

void GtkWebWindow::applySizes(const WindowSettings& settings, int menuBarHeight) {
  // The sizes are the web view's: the menu bar above it comes on top of them. (The box
  // gives the menu bar its natural height and the web view all the rest.)
  auto height = [menuBarHeight](double viewHeight) {
    // The fraction is cut off before the bar is added: a view height of 600.7 with a 30 pixel bar
    // gives 630.
    return static_cast<gint>(viewHeight) + menuBarHeight;
  };
  GtkWindow* window = GTK_WINDOW(window_);
  gtk_window_set_default_size(window, static_cast<gint>(settings.width), height(settings.height));
  GdkGeometry limits{};
  int hints = 0;
  // One given limit sets both fields, so the absent one needs a harmless value: width 0, or for
  // the height just the menu bar's. A minWidth of 400 alone with a 30 pixel bar gives 400 by 30.
  if (settings.minWidth || settings.minHeight) {
    limits.min_width = static_cast<gint>(settings.minWidth.value_or(0));
    limits.min_height = height(settings.minHeight.value_or(0));
    hints |= GDK_HINT_MIN_SIZE;
  }
  // An absent maximum becomes G_MAXSHORT, in effect no limit, and the menu bar is not added to it.
  // A maxWidth of 800 alone gives 800 by 32767.
  if (settings.maxWidth || settings.maxHeight) {
    limits.max_width = static_cast<gint>(settings.maxWidth.value_or(G_MAXSHORT));
    limits.max_height = settings.maxHeight ? height(*settings.maxHeight) : G_MAXSHORT;
    hints |= GDK_HINT_MAX_SIZE;
  }
  // With no flag set the limits struct means nothing, and the window keeps GTK's own limits.
  if (hints) gtk_window_set_geometry_hints(window, nullptr, &limits, GdkWindowHints(hints));
}

void GtkWebWindow::buildWebView(const WindowSettings& settings,
                                const std::vector<platform::UserScript>& scripts,
                                const WindowParts& parts) {
  // Adopted, not referenced again: the new object's first reference belongs to this scope, and the
  // web view holds its own once constructed.
  auto content = GObjectRef<WebKitUserContentManager>::adopt(webkit_user_content_manager_new());
  for (const auto& script : platform::joinUserScripts(scripts)) {
    // The bridge's private half is the web-process module here, not a script.
    if (script.world == platform::ScriptWorld::Bridge) {
      useBridgeExtension(parts.context, script.bridgeKey);
      continue;
    }
    auto frames = script.mainFrameOnly ? WEBKIT_USER_CONTENT_INJECT_TOP_FRAME
                                       : WEBKIT_USER_CONTENT_INJECT_ALL_FRAMES;
    // The two null lists are the allowed and blocked URL patterns; without them the script applies
    // to every page. Injection at document start puts it ahead of the page's own scripts.
    WebKitUserScript* userScript =
        webkit_user_script_new(script.source.c_str(), frames,
                               WEBKIT_USER_SCRIPT_INJECT_AT_DOCUMENT_START, nullptr, nullptr);
    webkit_user_content_manager_add_script(content.get(), userScript);
    // The manager keeps its own reference, so the one from webkit_user_script_new is given back
    // here.
    webkit_user_script_unref(userScript);
  }

  auto webSettings = GObjectRef<WebKitSettings>::adopt(webkit_settings_new());
  // Developer tools stay off unless the settings name them explicitly.
  webkit_settings_set_enable_developer_extras(webSettings.get(), settings.devtools.value_or(false));
  webkit_settings_set_enable_javascript(webSettings.get(), !settings.javascriptDisabled);
  if (settings.userAgent)
    webkit_settings_set_user_agent(webSettings.get(), settings.userAgent->c_str());
  if (!parts.graphicsDevice)
    webkit_settings_set_hardware_acceleration_policy(webSettings.get(),
                                                     WEBKIT_HARDWARE_ACCELERATION_POLICY_NEVER);

  // A floating widget: the drop area below takes it.
  view_ = WEBKIT_WEB_VIEW(g_object_new(WEBKIT_TYPE_WEB_VIEW, "web-context", parts.context,
                                       "user-content-manager", content.get(), "settings",
                                       webSettings.get(), nullptr));
  // Lets code that is handed only the WebKitWebView find this object through fromView. The pointer
  // is plain and owns nothing, so onDestroy must clear it.
  g_object_set_data(G_OBJECT(view_), kWindowKey, this);
  connectBridge(view_, parts.mainThread);

  // The web view sits in a drop area of its own: with native drag-and-drop handling on,
  // the area takes every drag and the web view is no drag destination at all. (Floating
  // too, until the window's box takes it.)
  dropArea_ = gtk_event_box_new();
  gtk_container_add(GTK_CONTAINER(dropArea_), GTK_WIDGET(view_));
  if (settings.dragDropEnabled) {
    // Made only when the settings ask for it; otherwise the web view keeps its own drag handling.
    // The callback is looked up at each event, so emptying callbacks_ silences it too.
    drags_ = std::make_unique<DragCapture>(dropArea_, GTK_WIDGET(view_),
                                           [this](const platform::DragEvent& event) {
                                             if (callbacks_.onDrag) callbacks_.onDrag(event);
                                           });
  }
}

// The handlers get this object as a raw pointer, which holds because the destructor destroys the
// widgets before the object goes away.
void GtkWebWindow::connectViewSignals() {
  g_signal_connect(view_, "decide-policy", G_CALLBACK(onDecidePolicy), this);
  g_signal_connect(view_, "create", G_CALLBACK(onCreate), this);
  connectLoadSignals();
  connectContentProcessSignals();
}

// Called before the window is shown, so that the first window-state-event already reaches state_.
void GtkWebWindow::connectWindowSignals() {
  g_signal_connect(window_, "delete-event", G_CALLBACK(onDeleteEvent), this);
  g_signal_connect(window_, "destroy", G_CALLBACK(onDestroy), this);
  g_signal_connect(window_, "focus-in-event", G_CALLBACK(onFocusIn), this);
  g_signal_connect(window_, "focus-out-event", G_CALLBACK(onFocusOut), this);
  g_signal_connect(window_, "window-state-event", G_CALLBACK(onWindowState), this);
}

// Can be called repeatedly: onDestroy runs within gtk_widget_destroy and nulls window_, so a
// second call returns at the check. No delete-event is sent, hence onCloseRequested is not called.
void GtkWebWindow::destroy() {
  if (!hasNativeWindow()) return;
  GtkWidget* window = window_;
  gtk_widget_destroy(window);  // "destroy" clears the pointers
}

// ---- hand-offs from the page ----

void GtkWebWindow::deliverSchemeRequest(platform::SchemeRequest request) {
  // Without a listener the request is still answered, with a 404, so that the page's load does not
  // wait forever.
  if (callbacks_.onSchemeRequest) {
    callbacks_.onSchemeRequest(std::move(request));
  } else if (request.respond) {
    request.respond({404, "text/plain", {}, "not found"});
  }
}

void GtkWebWindow::deliverScriptMessage(platform::ScriptMessage message) {
  if (callbacks_.onScriptMessage) callbacks_.onScriptMessage(std::move(message));
}

std::optional<std::string> GtkWebWindow::judgeCallHead(std::string_view head) {
  // With no judge the answer is an empty string, not an empty optional; callers have to keep the
  // two apart.
  if (!callbacks_.judgeCallHead) return std::string();
  return callbacks_.judgeCallHead(head);
}

// ---- signals ----

gboolean GtkWebWindow::onDecidePolicy(WebKitWebView*, WebKitPolicyDecision* decision,
                                      WebKitPolicyDecisionType type, gpointer data) {
  // Returning TRUE tells WebKit the decision was dealt with here; FALSE leaves it to WebKit's
  // default.
  auto* self = static_cast<GtkWebWindow*>(data);
  // Responses are not navigations: what the view cannot show is downloaded.
  if (type == WEBKIT_POLICY_DECISION_TYPE_RESPONSE)
    return decideResponsePolicy(WEBKIT_RESPONSE_POLICY_DECISION(decision));
  // A new-window request goes on to "create", where the chain is asked once.
  if (type == WEBKIT_POLICY_DECISION_TYPE_NEW_WINDOW_ACTION) return FALSE;
  // The cast is valid only now that the response and new-window types have returned above.
  auto* action = webkit_navigation_policy_decision_get_navigation_action(
      WEBKIT_NAVIGATION_POLICY_DECISION(decision));
  // Comes before the core is asked, since a reload taken over here must not also be judged as a
  // navigation of the page.
  if (self->retryInsteadOfPageReload(decision, action)) return TRUE;
  // Applies when no decideNavigation callback is set. Below, any verdict other than Cancel lets
  // the navigation proceed.
  auto verdict = platform::NavigationDecision::Allow;
  // WebKitGTK asks the same way for the main frame and for a frame inside the page.
  if (self->callbacks_.decideNavigation)
    verdict = self->callbacks_.decideNavigation(
        navigationRequest(action, platform::NavigationKind::TopLevelOrFrame));
  if (verdict == platform::NavigationDecision::Cancel)
    webkit_policy_decision_ignore(decision);
  else
    webkit_policy_decision_use(decision);
  return TRUE;
}

// window.open() and links targeting a new window end up here. The chain is asked; this
// program opens no second window either way.
GtkWidget* GtkWebWindow::onCreate(WebKitWebView*, WebKitNavigationAction* action, gpointer data) {
  // The callback's verdict is not used: the null returned below tells WebKit that no view was
  // created for the request.
  auto* self = static_cast<GtkWebWindow*>(data);
  if (self->callbacks_.decideNavigation)
    self->callbacks_.decideNavigation(
        navigationRequest(action, platform::NavigationKind::NewWindow));
  return nullptr;
}

// Reached through the window manager's close button and through doClose. The callback is told but
// cannot veto: with FALSE, GTK's default handling destroys the window, which leads to onDestroy.
gboolean GtkWebWindow::onDeleteEvent(GtkWidget*, GdkEvent*, gpointer data) {
  auto* self = static_cast<GtkWebWindow*>(data);
  if (self->callbacks_.onCloseRequested) self->callbacks_.onCloseRequested();
  return FALSE;  // the window closes
}

void GtkWebWindow::onDestroy(GtkWidget*, gpointer data) {
  auto* self = static_cast<GtkWebWindow*>(data);
  // These steps need the native window: clearAttention touches the urgency hint only while window_
  // is set, and it also removes a pending timer that would otherwise fire with this object's
  // pointer.
  self->clearAttention();
  self->doDismissUnresponsivePrompt();
  self->drags_.reset();
  if (self->view_) {
    // The view can outlive the window if something else holds a reference; fromView must then
    // return null rather than this object.
    g_object_set_data(G_OBJECT(self->view_), kWindowKey, nullptr);
  }
  // Cleared before the listener runs, so that onDestroyed already sees a window without native
  // parts and calls such as destroy() or title() do nothing or return their defaults.
  self->window_ = nullptr;
  self->box_ = nullptr;
  self->dropArea_ = nullptr;
  self->view_ = nullptr;
  if (self->callbacks_.onDestroyed) self->callbacks_.onDestroyed();
}

gboolean GtkWebWindow::onFocusIn(GtkWidget*, GdkEvent*, gpointer data) {
  auto* self = static_cast<GtkWebWindow*>(data);
  // Focus is what ends a Critical request, and it cuts an Informational one short. FALSE below
  // lets GTK do its own focus handling.
  self->clearAttention();
  if (self->callbacks_.onFocusChanged) self->callbacks_.onFocusChanged(true);
  return FALSE;
}

gboolean GtkWebWindow::onFocusOut(GtkWidget*, GdkEvent*, gpointer data) {
  auto* self = static_cast<GtkWebWindow*>(data);
  if (self->callbacks_.onFocusChanged) self->callbacks_.onFocusChanged(false);
  return FALSE;
}

gboolean GtkWebWindow::onWindowState(GtkWidget*, GdkEventWindowState* event, gpointer data) {
  // GTK 3 has no getter for the minimized state, so the last reported flags are kept for
  // doIsMinimized and doIsFullscreen.
  static_cast<GtkWebWindow*>(data)->state_ = event->new_window_state;
  return FALSE;
}

// ---- user attention ----

void GtkWebWindow::requestUserAttention(platform::AttentionKind kind) {
  // A window that is already active needs no attention, and a request for it is dropped, not kept
  // for later.
  if (!hasNativeWindow() || gtk_window_is_active(GTK_WINDOW(window_))) return;
  // Critical lasts until the window is focused; Informational for about a second. A request
  // never cancels another: an Informational one leaves a Critical one in force as it is.
  bool informational = kind == platform::AttentionKind::Informational;
  if (informational && criticalAttention_) return;
  // Replaces a running timer. A second Informational request 600 ms after the first moves the end
  // from 1000 to 1600 ms; a Critical one leaves no timer behind that would end it early.
  if (attentionTimer_ != 0) g_source_remove(attentionTimer_);
  attentionTimer_ = 0;
  criticalAttention_ = !informational;
  gtk_window_set_urgency_hint(GTK_WINDOW(window_), TRUE);
  if (informational)
    attentionTimer_ = g_timeout_add(kInformationalAttentionMs, onAttentionTimeout, this);
}

gboolean GtkWebWindow::onAttentionTimeout(gpointer data) {
  auto* self = static_cast<GtkWebWindow*>(data);
  // Forgotten first, because returning G_SOURCE_REMOVE already removes this source; clearAttention
  // then finds 0 and does not remove it as well.
  self->attentionTimer_ = 0;
  self->clearAttention();
  return G_SOURCE_REMOVE;
}

// Serves focus, timeout and destruction alike, and does no harm when no request is in force.
void GtkWebWindow::clearAttention() {
  if (attentionTimer_ != 0) g_source_remove(attentionTimer_);
  attentionTimer_ = 0;
  criticalAttention_ = false;
  if (hasNativeWindow()) gtk_window_set_urgency_hint(GTK_WINDOW(window_), FALSE);
}

// ---- web view ----

void GtkWebWindow::doDeliverToBridge(platform::BridgeDelivery kind,
                                     const std::string& documentToken, std::string text) {
  // Like the other hooks that use view_ or window_ directly, this needs a live native window: both
  // pointers are null after onDestroy.
  sendToBridge(view_, kind, documentToken, text);
}

void GtkWebWindow::doReplaceShownLocation(const std::string& origin, const std::string& target,
                                          std::function<void(bool replaced)> done) {
  replaceLocationThroughBridge(view_, origin, target, std::move(done));
}

void GtkWebWindow::doLoadUrl(const std::string& url) {
  webkit_web_view_load_uri(view_, url.c_str());
}

void GtkWebWindow::doReload() { webkit_web_view_reload(view_); }

std::string GtkWebWindow::doCurrentUrl() const {
  // WebKit returns null while the view has no URI, which becomes an empty string.
  const char* uri = webkit_web_view_get_uri(view_);
  return uri ? uri : "";
}

// ---- window state and actions ----

void GtkWebWindow::doFocus() {
  // Window managers may refuse to raise a window for a request with an old timestamp, so a current
  // one is fetched where X11 offers it.
  gtk_window_present_with_time(GTK_WINDOW(window_), activationTime(window_));
}

// Goes the way of the close button, through delete-event and onCloseRequested, unlike destroy().
void GtkWebWindow::doClose() { gtk_window_close(GTK_WINDOW(window_)); }

void GtkWebWindow::doMinimize() { gtk_window_iconify(GTK_WINDOW(window_)); }

void GtkWebWindow::doToggleMaximize() {
  if (isMaximized())
    gtk_window_unmaximize(GTK_WINDOW(window_));
  else
    gtk_window_maximize(GTK_WINDOW(window_));
}

// Only a request to the window manager: doIsFullscreen changes when the matching
// window-state-event arrives, not on return.
void GtkWebWindow::doSetFullscreen(bool on) {
  if (on)
    gtk_window_fullscreen(GTK_WINDOW(window_));
  else
    gtk_window_unfullscreen(GTK_WINDOW(window_));
}

std::string GtkWebWindow::title() const {
  const char* text = hasNativeWindow() ? gtk_window_get_title(GTK_WINDOW(window_)) : nullptr;
  return text ? text : "";
}

bool GtkWebWindow::doIsFocused() const { return gtk_window_is_active(GTK_WINDOW(window_)); }
// Tells whether the window is shown in GTK's sense; a minimized window still counts as visible.
bool GtkWebWindow::doIsVisible() const { return gtk_widget_get_visible(window_); }
bool GtkWebWindow::doIsMinimized() const { return state_ & GDK_WINDOW_STATE_ICONIFIED; }
bool GtkWebWindow::doIsMaximized() const { return gtk_window_is_maximized(GTK_WINDOW(window_)); }
bool GtkWebWindow::doIsFullscreen() const { return state_ & GDK_WINDOW_STATE_FULLSCREEN; }

double GtkWebWindow::scaleFactor() const {
  // The fallback of 1.0 leaves coordinates unscaled for callers that ask after the window is gone.
  return hasNativeWindow() ? gtk_widget_get_scale_factor(window_) : 1.0;
}

// The origin of the window's own GDK surface on the screen; a zero point until the window is
// realized. An origin of 100, 50 at scale 2 is returned as 200, 100.
platform::Point GtkWebWindow::innerPosition() const {
  GdkWindow* native = gdkWindow();
  if (!native) return {};
  gint x = 0, y = 0;
  gdk_window_get_origin(native, &x, &y);
  double scale = scaleFactor();
  return {x * scale, y * scale};
}

platform::Point GtkWebWindow::outerPosition() const {
  GdkWindow* native = gdkWindow();
  if (!native) return {};
  GdkRectangle frame;
  // The frame extents include the window manager's title bar and borders where GDK can learn them,
  // which sets this apart from innerPosition.
  gdk_window_get_frame_extents(native, &frame);
  double scale = scaleFactor();
  return {frame.x * scale, frame.y * scale};
}

// Measures the window's whole content, menu bar included: a 600 pixel view under a 30 pixel bar
// counts as 630 at scale 1.
platform::Size GtkWebWindow::innerSize() const {
  if (!hasNativeWindow()) return {};
  gint width = 0, height = 0;
  gtk_window_get_size(GTK_WINDOW(window_), &width, &height);
  double scale = scaleFactor();
  return {width * scale, height * scale};
}

platform::Size GtkWebWindow::outerSize() const {
  GdkWindow* native = gdkWindow();
  // Before the window is realized there is no frame to measure, so the inner size is used; with no
  // window at all that is zero.
  if (!native) return innerSize();
  GdkRectangle frame;
  gdk_window_get_frame_extents(native, &frame);
  double scale = scaleFactor();
  return {frame.width * scale, frame.height * scale};
}

// Dark if GTK's preference says so or the theme's name ends in a dark suffix. The name is
// lowercased first, so "Yaru-Dark" and "Adwaita:dark" both match, while "Darkness" does not.
std::string GtkWebWindow::theme() const {
  GtkSettings* settings = gtk_settings_get_default();
  if (!settings) return "light";
  gboolean preferDark = FALSE;
  gchar* themeName = nullptr;
  g_object_get(settings, "gtk-application-prefer-dark-theme", &preferDark, "gtk-theme-name",
               &themeName, nullptr);
  // g_object_get returns a newly allocated copy of the string, so ownership has to be taken here.
  std::string name = takeString(themeName);
  // std::tolower is undefined for negative values, which a plain char can hold for bytes beyond
  // ASCII; hence the cast to unsigned char.
  for (auto& c : name) c = static_cast<char>(std::tolower(static_cast<unsigned char>(c)));
  bool dark = preferDark || name.ends_with("-dark") || name.ends_with(":dark");
  return dark ? "dark" : "light";
}

// Needs a realized window, unlike the two queries below, which ask the default display and work
// without one.
std::optional<platform::Monitor> GtkWebWindow::currentMonitor() const {
  GdkWindow* native = gdkWindow();
  if (!native) return std::nullopt;
  GdkMonitor* monitor = gdk_display_get_monitor_at_window(gdk_window_get_display(native), native);
  if (!monitor) return std::nullopt;
  return describeMonitor(monitor);
}

std::vector<platform::Monitor> GtkWebWindow::availableMonitors() const {
  std::vector<platform::Monitor> monitors;
  GdkDisplay* display = gdk_display_get_default();
  if (!display) return monitors;
  int count = gdk_display_get_n_monitors(display);
  for (int i = 0; i < count; ++i) {
    if (GdkMonitor* monitor = gdk_display_get_monitor(display, i))
      monitors.push_back(describeMonitor(monitor));
  }
  return monitors;
}

std::optional<platform::Monitor> GtkWebWindow::primaryMonitor() const {
  GdkDisplay* display = gdk_display_get_default();
  // Null also when the desktop names no primary monitor, which callers must expect even with
  // monitors attached.
  GdkMonitor* monitor = display ? gdk_display_get_primary_monitor(display) : nullptr;
  if (!monitor) return std::nullopt;
  return describeMonitor(monitor);
}

std::optional<platform::Point> GtkWebWindow::cursorPosition() const {
  GdkDisplay* display = gdk_display_get_default();
  GdkSeat* seat = display ? gdk_display_get_default_seat(display) : nullptr;
  GdkDevice* pointer = seat ? gdk_seat_get_pointer(seat) : nullptr;
  if (!pointer) return std::nullopt;
  gint x = 0, y = 0;
  gdk_device_get_position(pointer, nullptr, &x, &y);
  // Uses this window's scale, as innerPosition does, so the two can be compared; it is 1.0 once
  // the window is gone.
  double scale = scaleFactor();
  return platform::Point{x * scale, y * scale};
}

}  // namespace dovra::gtk
