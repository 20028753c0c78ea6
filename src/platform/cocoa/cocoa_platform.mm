#include "platform/cocoa/cocoa_platform.h"

#import <AppKit/AppKit.h>
#include <dispatch/dispatch.h>

#include <csignal>
#include <cstring>
#include <memory>
#include <utility>
#include <vector>

#import "platform/cocoa/cocoa_app_delegate.h"
#import "platform/cocoa/cocoa_downloads.h"
#include "platform/cocoa/cocoa_main_thread.h"
#include "platform/cocoa/cocoa_menu.h"
#include "platform/cocoa/cocoa_network.h"
#include "platform/cocoa/cocoa_notifications.h"
#include "platform/cocoa/cocoa_strings.h"
#include "platform/cocoa/cocoa_window.h"

namespace dovra::platform::cocoa {
namespace {

class CocoaPlatform final : public Platform {
 public:
  explicit CocoaPlatform(const AppIdentity& identity);
  ~CocoaPlatform() override;
  CocoaPlatform(const CocoaPlatform&) = delete;
  CocoaPlatform& operator=(const CocoaPlatform&) = delete;

  void post(std::function<void()> task) override { postToMainQueue(std::move(task)); }
  bool isMainThread() const override { return [NSThread isMainThread]; }
  void run(ApplicationDelegate& delegate) override;
  void quit() override;

  Result<Window*> createWindow(const WindowSettings& settings, const std::string& url,
                               std::vector<UserScript> scripts, WindowCallbacks callbacks) override;
  void destroyWindows() override;

  Status installMenu(const MenuModel& menu) override;
  void showAbout(const std::string& name, const std::string& version) override;
  void setDefaultWindowIcon(const std::vector<uint8_t>& rgba, int width, int height) override;
  std::optional<std::string> applicationName() const override;

  void deliverNotification(const Notification& notification,
                           std::function<void(bool delivered)> delivered) override;
  Status revealInFileManager(const std::vector<std::string>& paths) override;
  void setDownloadHandler(DownloadHandler handler) override;

  // ---- network reachability ----
  bool networkAvailable() const override { return network_.available(); }
  void watchNetwork(std::function<void(bool available)> changed) override {
    network_.watch(std::move(changed));
  }

 private:
  DovraApplicationDelegate* appDelegate_ = nil;
  std::shared_ptr<NotificationCentre> notifications_;  // used on the main thread only
  std::vector<std::unique_ptr<CocoaWindow>> windows_;
  DovraDownloads* downloads_ = [[DovraDownloads alloc] init];
  bool quitRequested_ = false;
  NetworkPathWatch network_;
  dispatch_source_t terminationSignal_ = nullptr;
};

// SIGTERM (a service manager stopping the program, `kill`, a test harness) ends the
// application as its Quit does, through AppKit's termination, so the program's exit event
// runs and the process ends with status 0. The signal's default action is set aside; the
// main queue hears of it instead, in the run loop, where AppKit may be called.
dispatch_source_t terminateOnSigterm() {
  std::signal(SIGTERM, SIG_IGN);
  dispatch_source_t source =
      dispatch_source_create(DISPATCH_SOURCE_TYPE_SIGNAL, SIGTERM, 0, dispatch_get_main_queue());
  if (source == nullptr) {
    std::signal(SIGTERM, SIG_DFL);
    return nullptr;
  }
  dispatch_source_set_event_handler(source, ^{
    [NSApp terminate:nil];
  });
  dispatch_resume(source);
  return source;
}

CocoaPlatform::CocoaPlatform(const AppIdentity& identity)
    : notifications_(std::make_shared<NotificationCentre>(identity.identifier)) {
  @autoreleasepool {
    [NSApplication sharedApplication];
    // No window tabs: otherwise AppKit adds "Show Tab Bar" and "Show All Tabs" to the View
    // menu, and the menu bar would show items the application does not define. It is read
    // when windows and menus are made, so it is set before any is.
    NSWindow.allowsAutomaticWindowTabbing = NO;
    // A regular application (Dock icon, menu bar), also when the executable is started
    // outside its bundle.
    [NSApp setActivationPolicy:NSApplicationActivationPolicyRegular];
    appDelegate_ = [[DovraApplicationDelegate alloc] initWithPlatform:this
                                                          productName:identity.name
                                                              version:identity.version];
    [appDelegate_ setReopenWindows:[this] {
      bool reopened = false;
      for (auto& window : windows_) reopened = window->reopenIfOrderedOut() || reopened;
      return reopened;
    }];
    [NSApp setDelegate:appDelegate_];
    terminationSignal_ = terminateOnSigterm();
  }
}

CocoaPlatform::~CocoaPlatform() {
  if (terminationSignal_ != nullptr) {
    dispatch_source_cancel(terminationSignal_);
    std::signal(SIGTERM, SIG_DFL);
  }
  windows_.clear();
  [appDelegate_ setReopenWindows:{}];
  [appDelegate_ setTarget:nullptr];
  if ([NSApp delegate] == appDelegate_) [NSApp setDelegate:nil];
}

// The first run finishes launching, which brings the ready event. The loop ends at quit().
void CocoaPlatform::run(ApplicationDelegate& delegate) {
  if (quitRequested_) return;
  [appDelegate_ setTarget:&delegate];
  [NSApp run];
  [appDelegate_ setTarget:nullptr];
}

void CocoaPlatform::quit() {
  if (!isMainThread()) {
    post([this] { quit(); });
    return;
  }
  quitRequested_ = true;
  [NSApp stop:nil];
  // -stop: takes effect after the next event; make sure there is one.
  NSEvent* wakeUp = [NSEvent otherEventWithType:NSEventTypeApplicationDefined
                                       location:NSZeroPoint
                                  modifierFlags:0
                                      timestamp:0
                                   windowNumber:0
                                        context:nil
                                        subtype:0
                                          data1:0
                                          data2:0];
  [NSApp postEvent:wakeUp atStart:YES];
}

Result<Window*> CocoaPlatform::createWindow(const WindowSettings& settings, const std::string& url,
                                            std::vector<UserScript> scripts,
                                            WindowCallbacks callbacks) {
  @autoreleasepool {
    auto created = CocoaWindow::create(settings, url, std::move(scripts), std::move(callbacks));
    if (!created) return fail(created.error());
    (*created)->useDownloads(downloads_);
    Window* window = created->get();
    windows_.push_back(std::move(*created));
    return window;
  }
}

void CocoaPlatform::destroyWindows() { windows_.clear(); }

Status CocoaPlatform::installMenu(const MenuModel& menu) {
  @autoreleasepool {
    return installMainMenu(menu, appDelegate_);
  }
}

void CocoaPlatform::showAbout(const std::string& name, const std::string& version) {
  // The panel shows "Version <application version> (<build version>)", the build version
  // taken from the bundle's CFBundleVersion, which is the same number here: an empty build
  // version leaves it out, parentheses and all. The icon and copyright are the bundle's.
  [NSApp orderFrontStandardAboutPanelWithOptions:@{
    NSAboutPanelOptionApplicationName : toNSString(name),
    NSAboutPanelOptionApplicationVersion : toNSString(version),
    NSAboutPanelOptionVersion : @"",
  }];
}

// macOS windows carry no icon of their own and the Dock shows the bundle's icon. An executable
// started outside its bundle has none; it gets this one as its Dock icon instead.
void CocoaPlatform::setDefaultWindowIcon(const std::vector<uint8_t>& rgba, int width, int height) {
  if ([[NSBundle mainBundle] objectForInfoDictionaryKey:@"CFBundleIconFile"] != nil) return;
  if (width <= 0 || height <= 0 || rgba.size() != static_cast<size_t>(width) * height * 4) return;
  @autoreleasepool {
    NSBitmapImageRep* pixels =
        [[NSBitmapImageRep alloc] initWithBitmapDataPlanes:nullptr
                                                pixelsWide:width
                                                pixelsHigh:height
                                             bitsPerSample:8
                                           samplesPerPixel:4
                                                  hasAlpha:YES
                                                  isPlanar:NO
                                            colorSpaceName:NSDeviceRGBColorSpace
                                               bytesPerRow:width * 4
                                              bitsPerPixel:32];
    std::memcpy(pixels.bitmapData, rgba.data(), rgba.size());
    NSImage* image = [[NSImage alloc] initWithSize:NSMakeSize(width, height)];
    [image addRepresentation:pixels];
    [NSApp setApplicationIconImage:image];
  }
}

// The name the system shows for the running application: the bundle's name when it runs
// from dovra.app, the executable's otherwise.
std::optional<std::string> CocoaPlatform::applicationName() const {
  NSRunningApplication* current = [NSRunningApplication currentApplication];
  NSString* name = current.localizedName;
  if (name == nil) return std::nullopt;
  return toStdString(name);
}

void CocoaPlatform::deliverNotification(const Notification& notification,
                                        std::function<void(bool delivered)> delivered) {
  std::weak_ptr<NotificationCentre> centre = notifications_;
  post([centre, notification, delivered = std::move(delivered)]() mutable {
    if (auto live = centre.lock()) live->deliver(notification, std::move(delivered));
  });
}

Status CocoaPlatform::revealInFileManager(const std::vector<std::string>& paths) {
  @autoreleasepool {
    NSMutableArray* urls = [NSMutableArray arrayWithCapacity:paths.size()];
    for (const auto& path : paths) [urls addObject:[NSURL fileURLWithPath:toNSString(path)]];
    runOnMainQueue(
        [urls] { [[NSWorkspace sharedWorkspace] activateFileViewerSelectingURLs:urls]; });
  }
  return {};
}

void CocoaPlatform::setDownloadHandler(DownloadHandler handler) {
  [downloads_ setHandler:std::move(handler)];
}

}  // namespace

Result<std::unique_ptr<Platform>> makeCocoaPlatform(const AppIdentity& identity) {
  return std::unique_ptr<Platform>(std::make_unique<CocoaPlatform>(identity));
}

}  // namespace dovra::platform::cocoa
