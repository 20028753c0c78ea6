/*
 * Turns window events and opened links into calls on each window's hang and crash rules, and
 * carries out what the rules answer. A page gone silent leads from its event to scheduleCheck(),
 * through the clock to check(), and on to a prompt whose answer comes back in answered(). The
 * timer and prompt callbacks keep the shared state alive and look the window up again by label,
 * since it may have been destroyed meanwhile.
 */
#include "web_content/web_content_service.h"

#include <cstdint>
#include <map>
#include <memory>
#include <string>
#include <utility>

#include "kernel/app.h"
#include "load_failure/failure_page.h"
#include "web_content/crash_loop_rule.h"
#include "web_content/hang_rule.h"

namespace dovra::web_content {
namespace {

using std::chrono::milliseconds;

platform::UnresponsivePrompt promptFor(const std::string& productName) {
  return {
      .message = productName + " isn't responding",
      .detail = "The page may come back by itself. You can wait for it, or reload it.",
      .waitLabel = "Wait",
      .reloadLabel = "Reload",
  };
}

// The windows' rules, by label. Main thread only.
class Watch : public std::enable_shared_from_this<Watch> {
 public:
  explicit Watch(WebContentClock clock) : clock_(std::move(clock)) {}

  void onWindowEvent(App& app, const RunEvent& event) {
    const std::string& label = event.windowLabel;
    switch (event.windowEvent) {
      case WindowEventKind::BecameUnresponsive:
        windows_[label].hang.becameUnresponsive(clock_.now());
        scheduleCheck(app, label);
        break;
      case WindowEventKind::BecameResponsive:
        if (windows_[label].hang.becameResponsive() == HangRule::Action::TakeQuestionAway)
          dismissQuestion(app, label);
        break;
      case WindowEventKind::WebContentTerminated:
        onCrash(app, label);
        break;
      case WindowEventKind::PageCommitted:
        // The built-in page left for a document: Try again, a link or the user's reload.
        if (auto it = windows_.find(label); it != windows_.end() && it->second.crashes.stopped())
          it->second.crashes.freshLoad();
        break;
      case WindowEventKind::Destroyed:
        // The rules go with the window: a check or an answer that comes later finds no entry and
        // does nothing.
        windows_.erase(label);
        break;
      default:
        break;
    }
  }

  // A link the system delivered loads a page in a window: every window starts its count over.
  void onLinkOpened() {
    for (auto& [label, window] : windows_) window.crashes.freshLoad();
  }

 private:
  struct WindowState {
    HangRule hang;
    CrashLoopRule crashes;
    std::uint64_t check = 0;  // the scheduled check still wanted
  };

  void onCrash(App& app, const std::string& label) {
    auto& state = windows_[label];
    // The hang ends before the crash is judged, so a check still pending finds the page responsive
    // and asks nothing.
    if (state.hang.processEnded() == HangRule::Action::TakeQuestionAway)
      dismissQuestion(app, label);
    auto* window = app.window(label);
    if (!window) return;
    switch (state.crashes.crashed(clock_.now())) {
      case CrashLoopRule::Action::Reload:
        window->reload();
        break;
      case CrashLoopRule::Action::Stop: {
        auto html = load_failure::failurePageHtml(app.settings().product.name, kStoppedSentence,
                                                  load_failure::Retrying::OnlyWhenAsked);
        app.setShowsLoadFailurePage(label, true);
        window->showLoadFailurePage(html, window->currentUrl());
        break;
      }
      case CrashLoopRule::Action::Nothing:
        break;
    }
  }

  void scheduleCheck(App& app, const std::string& label) {
    auto it = windows_.find(label);
    if (it == windows_.end()) return;
    auto at = it->second.hang.nextCheck();
    if (!at) return;
    auto ticket = ++lastTicket_;
    // Replaces the earlier ticket, which voids its timer. Silent at 0 s, back at 1 s and silent
    // again at 1.5 s leaves timers for 2 s and 3.5 s; only the second still matches in check().
    it->second.check = ticket;
    // Rounded up so that the wait doesn't end before askAt_: 1.2 ms left becomes 2 ms, where 1 ms
    // would wake check() too early.
    auto wait = std::chrono::ceil<milliseconds>(*at - clock_.now());
    if (wait < milliseconds::zero()) wait = milliseconds::zero();
    clock_.after(app, wait, [self = shared_from_this(), &app, label, ticket] {
      self->check(app, label, ticket);
    });
  }

  void check(App& app, const std::string& label, std::uint64_t ticket) {
    auto it = windows_.find(label);
    if (it == windows_.end() || it->second.check != ticket) return;
    it->second.check = 0;
    // If the page has come back, due() gives None and scheduleCheck() finds no next time, so the
    // checking ends.
    if (it->second.hang.due(clock_.now()) != HangRule::Action::Ask) {
      scheduleCheck(app, label);  // silent still, and not yet for long enough
      return;
    }
    auto* window = app.window(label);
    if (!window) return;
    window->askAboutUnresponsivePage(
        promptFor(app.settings().product.name),
        [self = shared_from_this(), &app, label](platform::UnresponsiveChoice choice) {
          self->answered(app, label, choice);
        });
  }

  void answered(App& app, const std::string& label, platform::UnresponsiveChoice choice) {
    auto it = windows_.find(label);
    // An answer may arrive after the page came back or its process ended; the question is no
    // longer open then, and the answer must not cause a reload.
    if (it == windows_.end() || !it->second.hang.asking()) return;
    if (choice == platform::UnresponsiveChoice::Wait) {
      it->second.hang.waitChosen(clock_.now());
      scheduleCheck(app, label);
      return;
    }
    it->second.hang.reloadChosen();
    it->second.crashes.freshLoad();  // the user's own reload
    if (auto* window = app.window(label)) window->loadInFreshProcess(window->currentUrl());
  }

  void dismissQuestion(App& app, const std::string& label) {
    if (auto* window = app.window(label)) window->dismissUnresponsivePrompt();
  }

  WebContentClock clock_;
  std::map<std::string, WindowState> windows_;
  // Counts across all windows and is never reset, so a window created again under an old label
  // can't match its predecessor's timer. The first ticket is 1, which leaves 0 for "no check
  // wanted".
  std::uint64_t lastTicket_ = 0;
};

// Each function is filled in separately, so a caller may replace now() alone and keep the default
// timer.
WebContentClock withDefaults(WebContentClock clock) {
  if (!clock.now) clock.now = [] { return std::chrono::steady_clock::now(); };
  if (!clock.after) {
    // The pool's timer holds no thread while it waits; the check runs on the main thread.
    clock.after = [](App& app, milliseconds wait, std::function<void()> fire) {
      app.workers().submitAfter(wait, [&app, fire = std::move(fire)] { app.runOnMain(fire); });
    };
  }
  return clock;
}

}  // namespace

Service makeWebContentService(WebContentClock clock) {
  // The state must belong to a shared_ptr before the first event, because shared_from_this()
  // throws without one. The handler's copy keeps it alive between events.
  auto watch = std::make_shared<Watch>(withDefaults(std::move(clock)));
  Service service;
  service.name = "web-content";
  service.onRunEvent = [watch](App& app, const RunEvent& event) {
    if (event.kind == RunEvent::Kind::Opened) watch->onLinkOpened();
    if (event.kind == RunEvent::Kind::Window) watch->onWindowEvent(app, event);
  };
  return service;
}

}  // namespace dovra::web_content
