#include "load_failure/load_failure_service.h"

#include <cstdint>
#include <map>
#include <memory>
#include <string>
#include <utility>

#include "kernel/app.h"
#include "load_failure/failure_page.h"
#include "load_failure/retry_schedule.h"

namespace dovra::load_failure {
namespace {

// The host a failure names: the failed URL's host, or the URL itself when it has none.
std::string hostOf(const std::string& failedUrl) {
  auto parsed = url::Url::parse(failedUrl);
  if (!parsed || parsed->record().host.empty()) return failedUrl;
  return parsed->record().host;
}

// The windows that show the page, each with the load it stands in for. Main thread only.
class Retries : public std::enable_shared_from_this<Retries> {
 public:
  explicit Retries(RetryTimer timer) : timer_(std::move(timer)) {}

  void onLoadFailed(App& app, const std::string& label, const platform::LoadFailure& failure) {
    if (!showsFailurePage(failure.kind)) return;
    auto* window = app.window(label);
    if (!window) return;
    bool offline = !app.platform().networkAvailable();
    auto sentence = failureSentence(failure.kind, hostOf(failure.url), offline);
    app.setShowsLoadFailurePage(label, true);
    window->showLoadFailurePage(failurePageHtml(app.settings().product.name, sentence),
                                failure.url);

    auto& pending = windows_[label];
    // Another failure of the same load waits longer; a different load starts over.
    pending.attempt = pending.url == failure.url ? pending.attempt + 1 : 0;
    pending.url = failure.url;
    schedule(app, label, retryWait(pending.attempt));
  }

  void forget(const std::string& label) { windows_.erase(label); }

  // The network is back: every window showing the page tries at once.
  void retryAll(App& app) {
    for (const auto& [label, pending] : windows_) retry(app, label);
  }

  // A scheduled retry of `label`, unless a newer failure (or a success) replaced it.
  void retryIfCurrent(App& app, const std::string& label, std::uint64_t ticket) {
    auto it = windows_.find(label);
    if (it != windows_.end() && it->second.ticket == ticket) retry(app, label);
  }

 private:
  struct Pending {
    std::string url;
    int attempt = 0;
    std::uint64_t ticket = 0;  // the scheduled retry that is still wanted
  };

  void retry(App& app, const std::string& label) {
    auto it = windows_.find(label);
    auto* window = app.window(label);
    if (it == windows_.end() || !window || !app.showsLoadFailurePage(label)) return;
    it->second.ticket = 0;  // a retry is under way; its outcome schedules the next one
    window->retryFailedLoad(it->second.url);
  }

  void schedule(App& app, const std::string& label, std::chrono::milliseconds wait) {
    auto ticket = ++lastTicket_;
    windows_[label].ticket = ticket;
    timer_(app, wait, [self = shared_from_this(), &app, label, ticket] {
      self->retryIfCurrent(app, label, ticket);
    });
  }

  RetryTimer timer_;
  std::map<std::string, Pending> windows_;
  std::uint64_t lastTicket_ = 0;
};

// The pool's timer holds no thread while it waits; the retry itself runs on the main thread.
void retryOnTheWorkerTimer(App& app, std::chrono::milliseconds wait, std::function<void()> retry) {
  app.workers().submitAfter(wait, [&app, retry = std::move(retry)] { app.runOnMain(retry); });
}

}  // namespace

Service makeLoadFailureService(RetryTimer timer) {
  if (!timer) timer = retryOnTheWorkerTimer;
  auto retries = std::make_shared<Retries>(std::move(timer));
  Service service;
  service.name = "load-failure";
  service.onRunEvent = [retries](App& app, const RunEvent& event) {
    if (event.kind == RunEvent::Kind::Ready) {
      app.platform().watchNetwork([retries, &app](bool available) {
        if (available) retries->retryAll(app);
      });
      return;
    }
    if (event.kind != RunEvent::Kind::Window) return;
    switch (event.windowEvent) {
      case WindowEventKind::LoadFailed:
        retries->onLoadFailed(app, event.windowLabel, event.loadFailure);
        break;
      case WindowEventKind::PageCommitted:
      case WindowEventKind::Destroyed:
        retries->forget(event.windowLabel);
        break;
      default:
        break;
    }
  };
  return service;
}

}  // namespace dovra::load_failure
