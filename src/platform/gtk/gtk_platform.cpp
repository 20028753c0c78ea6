#include "platform/gtk/gtk_platform.h"

#include <glib-unix.h>
#include <gtk/gtk.h>
#include <webkit2/webkit2.h>

#include <csignal>
#include <string>
#include <vector>

#include "platform/gtk/file_manager.h"
#include "platform/gtk/freedesktop_notifications.h"
#include "platform/gtk/glib_ptr.h"
#include "platform/gtk/gobject_ref.h"
#include "platform/gtk/graphics_device.h"
#include "platform/gtk/gtk_downloads.h"
#include "platform/gtk/gtk_menu.h"
#include "platform/gtk/gtk_spelling.h"
#include "platform/gtk/gtk_window.h"
#include "platform/gtk/heap_trim.h"
#include "platform/gtk/ipc_handlers.h"
#include "platform/gtk/main_thread_queue.h"
#include "platform/gtk/network_watch.h"
#include "platform/gtk/web_sandbox.h"
#include "platform/menu_model.h"

namespace dovra::gtk {
namespace {

// How long after a page's load has finished the UI process gives back its free heap: the
// start-up's own work (the compiled-in context, the first window) is long over by then.
constexpr guint kHeapTrimAfterLoadSeconds = 5;

std::string userDirectory(const gchar* base, const std::string& identifier) {
  return takeString(g_build_filename(base, identifier.c_str(), nullptr));
}

class GtkPlatform final : public platform::Platform {
 public:
  GtkPlatform(const platform::AppIdentity& identity, bool graphicsDevice)
      : graphicsDevice_(graphicsDevice),
        mainThread_(std::make_shared<MainThreadQueue>()),
        productName_(identity.name),
        productVersion_(identity.version),
        identifier_(identity.identifier),
        notifications_(identity.name, identity.identifier, mainThread_) {
    g_set_application_name(identity.name.c_str());
    createWebContext(identity.identifier);
    // The system asking the program to end (logout, kill) ends it like Quit does.
    for (int signal : {SIGTERM, SIGINT, SIGHUP}) {
      signalSources_.push_back(g_unix_signal_add(
          signal,
          [](gpointer self) -> gboolean {
            static_cast<GtkPlatform*>(self)->quit();
            return G_SOURCE_CONTINUE;
          },
          this));
    }
  }

  ~GtkPlatform() override {
    for (guint source : signalSources_) g_source_remove(source);
    windows_.clear();
    // The workers have stopped by now (the App stops them before its platform goes): what
    // they posted after the loop ended is destroyed here, on the main thread, unrun.
    mainThread_->close();
  }

  // ---- event loop ----

  void post(std::function<void()> task) override { mainThread_->post(std::move(task)); }
  bool isMainThread() const override { return mainThread_->isMainThread(); }

  void run(platform::ApplicationDelegate& delegate) override {
    delegate_ = &delegate;
    // The ready event comes once, when the loop has started.
    mainThread_->post([this] {
      if (delegate_) delegate_->onReady();
    });
    if (!quitRequested_) {
      running_ = true;
      gtk_main();
      running_ = false;
    }
    delegate_ = nullptr;
    // Nothing meant for the loop runs after it: see MainThreadQueue::close.
    mainThread_->close();
  }

  void quit() override {
    quitRequested_ = true;
    if (running_) gtk_main_quit();
  }

  // ---- windows ----

  Result<platform::Window*> createWindow(const WindowSettings& settings, const std::string& url,
                                         std::vector<platform::UserScript> scripts,
                                         platform::WindowCallbacks callbacks) override {
    bool firstWebProcess = !sandboxDecided_;
    if (firstWebProcess) {
      // Before the first web process starts; the probe ran beside the start-up.
      sandboxDecided_ = true;
      applyWebSandbox(context_.get(), sandboxProbe_.outcome(), productName_);
    }
    WindowParts parts{context_.get(), mainThread_,     icon_.get(),
                      menuBarMaker(), graphicsDevice_, [this] { heapTrim_.workDone(); }};
    std::unique_ptr<GtkWebWindow> window;
    {
      // The window's load starts the first web process.
      SwitchWhileAlive noRenderNode(kNoRenderNode, firstWebProcess && !graphicsDevice_);
      window = GtkWebWindow::create(settings, url, std::move(scripts), std::move(callbacks), parts);
    }
    if (!window) return fail("failed to create window \"" + settings.label + "\"");
    spelling_->watch(window->webView());
    windows_.push_back(std::move(window));
    return static_cast<platform::Window*>(windows_.back().get());
  }

  void destroyWindows() override {
    for (auto& window : windows_) window->destroy();
    windows_.clear();
  }

  // ---- application ----

  Status installMenu(const MenuModel& menu) override {
    menu_ = std::make_unique<MenuModel>(menu);
    return {};
  }

  void showAbout(const std::string& name, const std::string& version) override {
    GtkWindow* parent = nullptr;
    for (auto& window : windows_) {
      if (window->gtkWindow()) parent = window->gtkWindow();
    }
    showAboutDialog(parent, AboutDetails{name, version, identifier_, icon_.get()});
  }

  void setDefaultWindowIcon(const std::vector<uint8_t>& rgba, int width, int height) override {
    if (rgba.size() != static_cast<size_t>(width) * height * 4) return;
    GBytesRef bytes(g_bytes_new(rgba.data(), rgba.size()));
    icon_ = GObjectRef<GdkPixbuf>::adopt(gdk_pixbuf_new_from_bytes(
        bytes.get(), GDK_COLORSPACE_RGB, TRUE, 8, width, height, width * 4));
    gtk_window_set_default_icon(icon_.get());
  }

  std::optional<std::string> applicationName() const override {
    const gchar* name = g_get_application_name();
    if (!name) return std::nullopt;
    return std::string(name);
  }

  void deliverNotification(const platform::Notification& notification,
                           std::function<void(bool delivered)> delivered) override {
    notifications_.deliver(notification, std::move(delivered));
  }

  Status revealInFileManager(const std::vector<std::string>& paths) override {
    return showItemsInFileManager(*mainThread_, paths);
  }

  // ---- network reachability ----

  bool networkAvailable() const override { return network_.available(); }
  void watchNetwork(std::function<void(bool available)> changed) override {
    network_.watch(std::move(changed));
  }

  void setDownloadHandler(platform::DownloadHandler handler) override {
    downloads_->setHandler(std::move(handler));
  }

 private:
  // The installed menu as a bar in every new window.
  std::function<GtkWidget*(GtkWebWindow&)> menuBarMaker() {
    if (!menu_) return {};
    return [this](GtkWebWindow& window) {
      MenuHandlers handlers{
          .about = [this] { showAbout(productName_, productVersion_); },
          .quit = [this] { quit(); },
      };
      return buildMenuBar(*menu_, window.gtkWindow(), window.webView(), std::move(handlers));
    };
  }

  void createWebContext(const std::string& identifier) {
    std::string dataDirectory = userDirectory(g_get_user_data_dir(), identifier);
    std::string cacheDirectory = userDirectory(g_get_user_cache_dir(), identifier);
    auto data = GObjectRef<WebKitWebsiteDataManager>::adopt(
        webkit_website_data_manager_new("base-data-directory", dataDirectory.c_str(),
                                        "base-cache-directory", cacheDirectory.c_str(), nullptr));
    // Cookies persist too (WebKit keeps them in memory unless told where to store them).
    std::string cookies = dataDirectory + "/cookies.sqlite";
    webkit_cookie_manager_set_persistent_storage(
        webkit_website_data_manager_get_cookie_manager(data.get()), cookies.c_str(),
        WEBKIT_COOKIE_PERSISTENT_STORAGE_SQLITE);
    {
      SwitchWhileAlive noDmabufRenderer(kDmabufRendererOff, !graphicsDevice_);
      context_ = GObjectRef<WebKitWebContext>::adopt(
          webkit_web_context_new_with_website_data_manager(data.get()));
    }
    registerIpcScheme(context_.get(), mainThread_);
    downloads_ = std::make_unique<DownloadRouter>(context_.get());
    spelling_ = std::make_unique<SpellingOnFirstKey>(context_.get());
  }

  SandboxProbe sandboxProbe_;  // first: it starts its check at once
  bool sandboxDecided_ = false;
  bool graphicsDevice_;
  std::shared_ptr<MainThreadQueue> mainThread_;
  std::string productName_;
  std::string productVersion_;
  std::string identifier_;  // also the name of the icon the package installs
  FreedesktopNotifications notifications_;
  GObjectRef<WebKitWebContext> context_;
  GObjectRef<GdkPixbuf> icon_;
  std::unique_ptr<MenuModel> menu_;
  std::vector<std::unique_ptr<GtkWebWindow>> windows_;
  std::vector<guint> signalSources_;
  std::unique_ptr<DownloadRouter> downloads_;     // made with the web context
  std::unique_ptr<SpellingOnFirstKey> spelling_;  // made with the web context
  platform::ApplicationDelegate* delegate_ = nullptr;
  bool running_ = false;
  bool quitRequested_ = false;
  NetworkWatch network_;
  QuietHeapTrim heapTrim_{kHeapTrimAfterLoadSeconds};
};

}  // namespace

Result<std::unique_ptr<platform::Platform>> makeGtkPlatform(const platform::AppIdentity& identity) {
  g_set_prgname(identity.name.c_str());
  bool graphicsDevice = hasGraphicsDevice();
  bool opened;
  {
    SwitchWhileAlive noGtkGl(kGtkGlOff, !graphicsDevice);
    opened = gtk_init_check(nullptr, nullptr);
  }
  if (!opened) {
    const char* display = g_getenv("DISPLAY");
    return fail(std::string("cannot open a display (DISPLAY=") + (display ? display : "") + ")");
  }
  return std::unique_ptr<platform::Platform>(
      std::make_unique<GtkPlatform>(identity, graphicsDevice));
}

}  // namespace dovra::gtk
