// One GTK window holding a WebKitGTK web view: the backend's platform::Window.
#pragma once

#include <gtk/gtk.h>
#include <webkit2/webkit2.h>

#include <functional>
#include <memory>
#include <string>
#include <vector>

#include "platform/gtk/drag_capture.h"
#include "platform/gtk/main_thread_queue.h"
#include "platform/platform.h"
#include "platform/window_base.h"
#include "platform/window_settings.h"

namespace dovra::gtk {

class GtkWebWindow;

// What a new window is made of, besides its settings.
struct WindowParts {
  WebKitWebContext* context = nullptr;  // shared by every window; holds the site data
  std::shared_ptr<MainThreadQueue> mainThread;
  GdkPixbuf* icon = nullptr;  // may be null
  // Builds the window's menu bar (a floating widget), or returns null for none.
  std::function<GtkWidget*(GtkWebWindow&)> makeMenuBar;
  // Whether pages are composited on a graphics processor (graphics_device.h); without
  // one they are drawn without compositing.
  bool graphicsDevice = true;
  // Called whenever a load of the web view's main frame has finished; may be empty.
  std::function<void()> onLoadFinished;
};

class GtkWebWindow final : public platform::WindowBase {
 public:
  // Builds the window and its web view, injects `scripts`, starts loading `url` and shows
  // the window as the settings say.
  static std::unique_ptr<GtkWebWindow> create(const WindowSettings& settings,
                                              const std::string& url,
                                              std::vector<platform::UserScript> scripts,
                                              platform::WindowCallbacks callbacks,
                                              const WindowParts& parts);
  ~GtkWebWindow() override;

  // The window whose web view this is, or null.
  static GtkWebWindow* fromView(WebKitWebView* view);

  // Backend-internal: hand-offs from the scheme handler and the bridge (main thread).
  void deliverSchemeRequest(platform::SchemeRequest request);
  void deliverScriptMessage(platform::ScriptMessage message);
  // A large call's head, judged before the rest is sent (WindowCallbacks::judgeCallHead).
  std::optional<std::string> judgeCallHead(std::string_view head);

  // For other parts of the backend (the menu bar): the toplevel, the web view and the
  // vertical box whose last child is the web view (a menu bar goes in front of it).
  GtkWindow* gtkWindow() const { return window_ ? GTK_WINDOW(window_) : nullptr; }
  WebKitWebView* webView() const { return view_; }
  GtkBox* contentBox() const { return box_ ? GTK_BOX(box_) : nullptr; }
  // Destroys the native window now, without asking anyone.
  void destroy();

  // platform::Window (the rest comes through WindowBase's hooks below)
  void requestUserAttention(platform::AttentionKind kind) override;
  std::string title() const override;
  double scaleFactor() const override;
  platform::Point innerPosition() const override;
  platform::Point outerPosition() const override;
  platform::Size innerSize() const override;
  platform::Size outerSize() const override;
  std::string theme() const override;
  std::optional<platform::Monitor> currentMonitor() const override;
  std::vector<platform::Monitor> availableMonitors() const override;
  std::optional<platform::Monitor> primaryMonitor() const override;
  std::optional<platform::Point> cursorPosition() const override;

 private:
  // platform::WindowBase's hooks
  bool hasNativeWindow() const override { return window_ != nullptr; }
  void doDeliverToBridge(platform::BridgeDelivery kind, const std::string& documentToken,
                         std::string text) override;
  void doReplaceShownLocation(const std::string& origin, const std::string& target,
                              std::function<void(bool replaced)> done) override;
  void doLoadUrl(const std::string& url) override;
  void doReload() override;
  std::string doCurrentUrl() const override;
  void doFocus() override;
  void doClose() override;
  void doMinimize() override;
  void doToggleMaximize() override;
  void doSetFullscreen(bool on) override;
  bool doIsFocused() const override;
  bool doIsVisible() const override;
  bool doIsMinimized() const override;
  bool doIsMaximized() const override;
  bool doIsFullscreen() const override;

  GtkWebWindow(std::string label, platform::WindowCallbacks callbacks);

  // The window around the web view (made first, with its load started).
  void buildWindow(const WindowSettings& settings, GdkPixbuf* icon);
  // The default size and the size limits, which the settings give for the web view.
  void applySizes(const WindowSettings& settings, int menuBarHeight);
  void buildWebView(const WindowSettings& settings,
                    const std::vector<platform::UserScript>& scripts, const WindowParts& parts);
  void connectViewSignals();
  void connectWindowSignals();
  void clearAttention();
  // The window's GdkWindow, or null when the window is gone or not realized.
  GdkWindow* gdkWindow() const { return window_ ? gtk_widget_get_window(window_) : nullptr; }

  static gboolean onDecidePolicy(WebKitWebView*, WebKitPolicyDecision*, WebKitPolicyDecisionType,
                                 gpointer self);
  static GtkWidget* onCreate(WebKitWebView*, WebKitNavigationAction*, gpointer self);
  static gboolean onDeleteEvent(GtkWidget*, GdkEvent*, gpointer self);
  static void onDestroy(GtkWidget*, gpointer self);
  static gboolean onFocusIn(GtkWidget*, GdkEvent*, gpointer self);
  static gboolean onFocusOut(GtkWidget*, GdkEvent*, gpointer self);
  static gboolean onWindowState(GtkWidget*, GdkEventWindowState*, gpointer self);
  static gboolean onAttentionTimeout(gpointer self);

  GtkWidget* window_ = nullptr;  // owned by GTK's toplevel list until destroyed
  GtkWidget* box_ = nullptr;
  GtkWidget* dropArea_ = nullptr;
  WebKitWebView* view_ = nullptr;
  std::unique_ptr<DragCapture> drags_;
  GdkWindowState state_ = GdkWindowState(0);
  guint attentionTimer_ = 0;
  bool criticalAttention_ = false;  // a Critical request is in force

  // ---- Failed loads (gtk_window_load_failure.cpp) ----
  void doShowLoadFailurePage(const std::string& html, const std::string& failedUrl) override;
  void doRetryFailedLoad(const std::string& failedUrl) override;
  void connectLoadSignals();
  // Asks the core about a failed main-frame load; true when it put its own page in place.
  bool reportLoadFailure(const char* failingUri, platform::LoadErrorKind kind);
  static gboolean onLoadFailed(WebKitWebView*, WebKitLoadEvent, gchar* failingUri, GError* error,
                               gpointer self);
  static gboolean onLoadFailedWithTlsErrors(WebKitWebView*, gchar* failingUri, GTlsCertificate*,
                                            GTlsCertificateFlags, gpointer self);
  static void onLoadChanged(WebKitWebView*, WebKitLoadEvent, gpointer self);
  // A reload the failed-load page asks for goes to the web view's reload instead (true).
  bool retryInsteadOfPageReload(WebKitPolicyDecision* decision, WebKitNavigationAction* action);
  // The failed-load page is loading: its commit is not a document of the page's own.
  bool failurePagePending_ = false;
  bool showsFailurePage_ = false;         // committed, and no other document since
  std::function<void()> onLoadFinished_;  // WindowParts::onLoadFinished

  // ---- The content process (gtk_window_content_process.cpp) ----
  void doLoadInFreshProcess(const std::string& url) override;
  void doAskAboutUnresponsivePage(
      const platform::UnresponsivePrompt& prompt,
      std::function<void(platform::UnresponsiveChoice)> answered) override;
  void doDismissUnresponsivePrompt() override;
  void connectContentProcessSignals();
  static void onWebProcessTerminated(WebKitWebView*, WebKitWebProcessTerminationReason,
                                     gpointer self);
  static void onResponsivenessChanged(GObject* view, GParamSpec*, gpointer self);
  static void onUnresponsiveDialogResponse(GtkDialog*, gint response, gpointer self);
  // The question about an unresponsive page, while it is open, and who waits for its answer.
  GtkWidget* unresponsiveDialog_ = nullptr;
  std::function<void(platform::UnresponsiveChoice)> unresponsiveAnswer_;
};

}  // namespace dovra::gtk
