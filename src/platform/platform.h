// The platform seam: everything the portable core needs from a desktop toolkit.
// A backend (GTK + WebKitGTK on Linux, AppKit + WKWebView on macOS) implements these
// interfaces; nothing above this file sees a toolkit type. Unit tests drive the core
// through a small in-test fake of the same interfaces.
#pragma once

#include <cstdint>
#include <functional>
#include <memory>
#include <optional>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

#include "support/result.h"

namespace dovra {
struct WindowSettings;
struct MenuModel;
}  // namespace dovra

namespace dovra::platform {

// What the desktop shows of the application besides its window: its name and version
// (About, notifications) and its reverse-DNS identifier (data directories, notification
// hints).
struct AppIdentity {
  std::string name;
  std::string version;
  std::string identifier;
};

// The script world a script runs in. `Page` is the page's own. `Bridge` is the bridge's
// private half: no page script can see or reach it, and only it can send calls. A backend
// runs it as a script in a world of its own (macOS), or carries calls natively in the web
// process instead (Linux, whose module gets `bridgeKey` and ignores the script).
enum class ScriptWorld { Page, Bridge };

// A script injected at document start into every document of a web view.
struct UserScript {
  std::string source;
  bool mainFrameOnly = true;
  ScriptWorld world = ScriptWorld::Page;
  std::string bridgeKey;  // world `Bridge`: the per-launch key every call carries
};

// What the native side hands the bridge's half of one document: an answer that came after
// its call's reply ("<callback>\n<error>\n<answer>"), or a notice for the document's own
// bridge script (an event for its listeners, a listener to record, a channel's message),
// whose text the core tags with its kind. The backend carries both as they are.
enum class BridgeDelivery { Answer, Notice };

// Which frame a navigation is for, as far as the toolkit tells: the top document's, a frame
// inside the page, or a new window (window.open, a link to a new window). WebKitGTK does not
// say whether a navigation is the top document's or a frame's: `TopLevelOrFrame`.
enum class NavigationKind { TopLevel, Frame, NewWindow, TopLevelOrFrame };
enum class NavigationDecision { Allow, Cancel };

// A navigation the window asks the core about.
struct NavigationRequest {
  std::string url;
  NavigationKind kind = NavigationKind::TopLevel;
  // The user's own action (a click, a key press) started it, as the toolkit tells; false
  // where the toolkit does not say (WKWebView). A script cannot make it true without the user.
  bool userGesture = false;
};

// A call from the bridge's private half (see ScriptWorld::Bridge), which alone can send
// them; it names the document that made the call inside the body.
// `reply` is set for the handler that answers (the bridge's primary route); it is empty
// for the fire-and-forget fallback route. It may be called from any thread, at most once;
// the backend carries the answer to the main thread.
struct ScriptMessage {
  std::string body;
  bool fromMainFrame = true;  // false when the backend knows a frame inside the page posted
  std::function<void(std::string answer)> reply;
};

// A request a page made on the "ipc" custom URL scheme. Nothing answers such a request by
// what it carries, so its body is never read: a page posting a large one costs nothing.
struct SchemeResponse {
  int status = 200;
  std::string contentType = "application/json";
  std::vector<std::pair<std::string, std::string>> headers;
  std::string body;
};
struct SchemeRequest {
  std::string method;
  std::string url;
  std::vector<std::pair<std::string, std::string>> headers;  // names as sent
  // Answer the request; callable from any thread, exactly once.
  std::function<void(SchemeResponse)> respond;

  std::optional<std::string> header(std::string_view name) const;  // case-insensitive
};

enum class DragStage { Entered, Over, Dropped, Left };
struct DragEvent {
  DragStage stage = DragStage::Entered;
  std::vector<std::string> paths;  // Entered and Dropped only
  double x = 0, y = 0;             // pointer position in the view, logical pixels
};

enum class AttentionKind { Critical, Informational };

struct Point {
  double x = 0, y = 0;
};
struct Size {
  double width = 0, height = 0;
};
// Why a main-frame load failed, as the backend read the toolkit's error. `Cancelled`
// covers every end the page or the program chose (a navigation decision, a download, a
// newer navigation, a stopped load); `Other` every failure none of the others names.
enum class LoadErrorKind {
  Cancelled,
  NameNotResolved,
  ConnectionRefused,
  ConnectionReset,
  TimedOut,
  NoRoute,
  ProxyFailed,
  Tls,
  Other
};
struct LoadFailure {
  std::string url;  // the URL that failed, as the web view asked for it
  LoadErrorKind kind = LoadErrorKind::Other;
};

// The question a window asks when its page stopped responding (the core's words).
struct UnresponsivePrompt {
  std::string message;  // "dovra isn't responding"
  std::string detail;   // that the page may come back by itself
  std::string waitLabel;
  std::string reloadLabel;
};
enum class UnresponsiveChoice { Wait, Reload };

struct Monitor {
  std::string name;
  Point position;  // physical pixels
  Size size;       // physical pixels
  double scaleFactor = 1;
};

// What the core hears from one window. All callbacks run on the main thread.
struct WindowCallbacks {
  // Asked for every navigation of every frame and for new-window requests.
  std::function<NavigationDecision(const NavigationRequest&)> decideNavigation;
  std::function<void(ScriptMessage)> onScriptMessage;
  // A call too large to be taken whole before it is judged, by its head: the call's text up
  // to and including its command name. Nothing means send the whole call (it then comes as a
  // ScriptMessage); otherwise the reply that settles it, and the rest is never sent. Only a
  // backend whose bridge half can hold a call back asks.
  std::function<std::optional<std::string>(std::string_view head)> judgeCallHead;
  std::function<void(SchemeRequest)> onSchemeRequest;
  std::function<void(const DragEvent&)> onDrag;
  std::function<void(bool focused)> onFocusChanged;
  std::function<void()> onCloseRequested;  // the window then closes
  std::function<void()> onDestroyed;
  // The web content process ended without the program asking (a crash, the system ending
  // it). The backend only reports it: the core decides whether the page loads again.
  std::function<void()> onWebContentTerminated;
  // The web content process stopped answering (false) or answers again (true), as the
  // toolkit sees it; reported on each change.
  std::function<void(bool responsive)> onResponsivenessChanged;

  // ---- Failed loads ----
  // A main-frame load failed. Returns true when the core put its own page in place (see
  // Window::showLoadFailurePage); otherwise the toolkit does what it does by default.
  std::function<bool(const LoadFailure&)> onMainFrameLoadFailed;
  // The main frame committed a document that is not the failed-load page.
  std::function<void(const std::string& url)> onPageCommitted;
};

// One native window with its web view. Main thread only, unless stated.
class Window {
 public:
  virtual ~Window() = default;

  virtual const std::string& label() const = 0;

  // Web view. Nothing here runs script in whatever document the window shows: data for a
  // page goes to one document's bridge half, by its token, or the window navigates.
  //
  // Hands `text` to the bridge's half of the top document `documentToken`, if that document
  // is still shown; a later document never gets it.
  virtual void deliverToBridge(BridgeDelivery kind, const std::string& documentToken,
                               std::string text) = 0;
  // Has the bridge's half of the top document shown now replace that document's location
  // with `target` (the document left keeps no back-forward entry), but only if the
  // document's own URL is an http(s) one whose origin serializes to `origin`: no document
  // of another origin, nor one that merely inherits that origin (blob:, about:), ever sees
  // `target`. `done(true)` once it was handed over; `done(false)` when the document is not
  // such a one or cannot take it; a page that hangs may never answer. Main thread.
  virtual void replaceShownLocation(const std::string& origin, const std::string& target,
                                    std::function<void(bool replaced)> done) = 0;
  virtual void loadUrl(const std::string& url) = 0;
  virtual void reload() = 0;
  virtual std::string currentUrl() const = 0;

  // Window state and actions.
  virtual void focus() = 0;  // key + front + activate app, unless minimized or hidden
  virtual void requestUserAttention(AttentionKind kind) = 0;
  virtual void close() = 0;  // like the close button
  virtual void minimize() = 0;
  virtual void toggleMaximize() = 0;
  virtual void setFullscreen(bool on) = 0;

  virtual std::string title() const = 0;
  virtual bool isFocused() const = 0;
  virtual bool isVisible() const = 0;
  virtual bool isMinimized() const = 0;
  virtual bool isMaximized() const = 0;
  virtual bool isFullscreen() const = 0;
  virtual double scaleFactor() const = 0;
  virtual Point innerPosition() const = 0;  // physical pixels
  virtual Point outerPosition() const = 0;
  virtual Size innerSize() const = 0;
  virtual Size outerSize() const = 0;
  virtual std::string theme() const = 0;  // "light" or "dark"
  virtual std::optional<Monitor> currentMonitor() const = 0;
  virtual std::vector<Monitor> availableMonitors() const = 0;
  virtual std::optional<Monitor> primaryMonitor() const = 0;
  virtual std::optional<Point> cursorPosition() const = 0;

  // ---- Failed loads ----
  // Shows `html` in place of the document `failedUrl` could not load, as the toolkit shows
  // an error page: the page has no URL of its own, takes the failed load's place in the
  // history, and a reload (or a later load of `failedUrl`) loads `failedUrl` again.
  virtual void showLoadFailurePage(const std::string& html, const std::string& failedUrl) = 0;
  // Loads the URL of the failed load the window shows in its place again.
  virtual void retryFailedLoad(const std::string& failedUrl) = 0;

  // ---- The content process ----
  // Ends the window's web content process (whatever state it is in) and loads `url` in a
  // new one: nothing of the document shown before runs any more, so it can neither hold up
  // nor watch the load. The end it asked for is no crash: onWebContentTerminated does not
  // hear of it.
  virtual void loadInFreshProcess(const std::string& url) = 0;
  // Asks the user, in a dialog attached to the window, whether to wait for the page or
  // reload it: Reload is the default (Return), Wait is Escape (and closing the dialog).
  // `answered` runs once on the main thread with the choice, unless the question is
  // dismissed first. A new question replaces one still open.
  virtual void askAboutUnresponsivePage(const UnresponsivePrompt& prompt,
                                        std::function<void(UnresponsiveChoice)> answered) = 0;
  // Takes the question away unanswered (the page came back); nothing when none is open.
  virtual void dismissUnresponsivePrompt() = 0;
};

// Application-level events from the backend to the core. Main thread.
class ApplicationDelegate {
 public:
  virtual ~ApplicationDelegate() = default;
  virtual void onReady() = 0;                                           // once
  virtual void onOpenedUrls(const std::vector<std::string>& urls) = 0;  // system-delivered links
  virtual void onMenuAction(int actionId) = 0;
  // The system ends the process as soon as this returns, and run() does not return (macOS:
  // a Quit, logout, restart or shutdown the application agreed to): the run ends here.
  virtual void onTerminate() = 0;
};

// A notification for the system's notification centre.
struct Notification {
  std::string title;
  std::string body;
  std::optional<std::string> sound;  // "NSUserNotificationDefaultSoundName" = the default sound
  // Runs on the main thread when the user clicks the notification itself; none when unset.
  std::function<void()> onClicked = {};
};

// ---- downloads ----
// What the core decides for a download: a link or a response the web view cannot show. The
// backend asks `reserve` where to save it, writes only to that file, and reports how it
// ended. All on the main thread.
struct DownloadHandler {
  // The server's suggested file name (outside input) → the absolute path of a new, empty
  // file made for this download alone; an error cancels the download.
  std::function<Result<std::string>(const std::string& suggestedName)> reserve;
  std::function<void(const std::string& path)> finished;
  // `path` is the reserved file, or "" when none was reserved; `reason` says what went wrong.
  std::function<void(const std::string& path, const std::string& reason)> failed;
};

class Platform {
 public:
  virtual ~Platform() = default;

  // Event loop. `post` is callable from any thread; the task runs on the main thread.
  virtual void post(std::function<void()> task) = 0;
  virtual bool isMainThread() const = 0;
  // Runs the loop until quit(); returns on the main thread.
  virtual void run(ApplicationDelegate& delegate) = 0;
  virtual void quit() = 0;

  // Windows.
  virtual Result<Window*> createWindow(const WindowSettings& settings, const std::string& url,
                                       std::vector<UserScript> scripts,
                                       WindowCallbacks callbacks) = 0;
  virtual void destroyWindows() = 0;

  // Application.
  virtual Status installMenu(const MenuModel& menu) = 0;
  virtual void showAbout(const std::string& name, const std::string& version) = 0;
  virtual void setDefaultWindowIcon(const std::vector<uint8_t>& rgba, int width, int height) = 0;
  // The name under which the system knows the running application, if it reports one.
  virtual std::optional<std::string> applicationName() const { return std::nullopt; }

  // Notification centre: `delivered(true)` once the system confirmed delivery; may be
  // called on any thread, or never. Must not block.
  virtual void deliverNotification(const Notification& notification,
                                   std::function<void(bool delivered)> delivered) = 0;

  // Ask the file manager to show these (canonical, absolute) paths.
  virtual Status revealInFileManager(const std::vector<std::string>& paths) = 0;

  // ---- Network reachability ----
  // Whether the system reports a usable network; true when the backend cannot tell.
  virtual bool networkAvailable() const { return true; }
  // Calls `changed` (main thread) whenever the system's view of the network changes, from
  // now until the platform is gone. One listener: a later call replaces it.
  virtual void watchNetwork(std::function<void(bool available)> changed) { (void)changed; }

  // Downloads go through `handler` from now on (see DownloadHandler).
  virtual void setDownloadHandler(DownloadHandler handler) = 0;
};

}  // namespace dovra::platform
