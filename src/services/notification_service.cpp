#include "services/notification_service.h"

#include <utility>

#include "kernel/app.h"
#include "page_scripts.h"

namespace dovra {
namespace {

// One delivery: ends at the system's confirmation or when the wait runs out, whichever
// comes first. Neither holds a thread while it waits.
class DeliveryTask {
 public:
  explicit DeliveryTask(std::shared_ptr<DeliveryTracker> tracker) : tracker_(std::move(tracker)) {
    tracker_->pending.fetch_add(1);
  }
  void finish() {
    if (!finished_.exchange(true)) tracker_->pending.fetch_sub(1);
  }

 private:
  std::shared_ptr<DeliveryTracker> tracker_;
  std::atomic<bool> finished_ = false;
};

void deliver(App& app, std::shared_ptr<DeliveryTracker> tracker,
             platform::Notification notification) {
  auto task = std::make_shared<DeliveryTask>(std::move(tracker));
  // A failed or missing confirmation is dropped without a message: the page already has
  // its answer.
  app.platform().deliverNotification(notification, [task](bool) { task->finish(); });
  app.workers().submitAfter(kDeliveryConfirmationWait, [task] { task->finish(); });
}

void notify(Invocation& invocation) {
  auto options = invocation.arg<NotificationOptions>("options");
  if (!options) return invocation.reject(options.error());
  App& app = invocation.app();
  auto tracker = app.state().require<NotificationState>("the notification state").deliveries;
  auto notification = notificationFor(*options, app.settings().product.name);
  app.workers().submit(
      [&app, tracker = std::move(tracker), notification = std::move(notification)] {
        deliver(app, tracker, notification);
      });
  invocation.resolve(nullptr);
}

}  // namespace

platform::Notification notificationFor(const NotificationOptions& options,
                                       const std::string& productName) {
  platform::Notification notification;
  notification.title = options.title.value_or(productName);
  notification.body = options.body.value_or("");
  if (options.sound && !options.sound->empty()) notification.sound = options.sound;
  return notification;
}

Service makeNotificationService() {
  Service service;
  service.name = "notification";
  service.pageScript = PageScript{std::string(scripts::notification), true};
  service.setup = [](App& app, const nlohmann::json*) -> Status {
    app.state().emplace<NotificationState>(app);
    return {};
  };
  service.commands.emplace("notify", workerCommand(notify));
  // No system prompt and no stored setting: notifications are always allowed.
  service.commands.emplace("request_permission", workerCommand([](Invocation& invocation) {
                             invocation.resolve("granted");
                           }));
  service.commands.emplace("is_permission_granted",
                           workerCommand([](Invocation& invocation) { invocation.resolve(true); }));
  return service;
}

}  // namespace dovra
