// The notification server's signals: which are read, and which close a shown notification.
#include <gtest/gtest.h>

#include "platform/gtk/notification_signals.h"

namespace dovra::gtk {
namespace {

using Arguments = std::vector<SignalArgument>;

// A row expects nullopt when the signal name is another one, or when the number or the types of
// its arguments do not fit. ActionInvoked gives true whatever the action is called, while
// NotificationClosed gives true for reason 2 and false for 1 and 3.
TEST(NotificationSignals, ReadOnlyTheTwoSignalsOfTheirShapes) {
  struct Case {
    const char* signal;
    Arguments arguments;
    std::optional<NotificationSignal> read;
  };
  const std::vector<Case> cases = {
      {"ActionInvoked", {7u, std::string("default")}, NotificationSignal{7, true, "default"}},
      {"ActionInvoked", {7u, std::string("other")}, NotificationSignal{7, true, "other"}},
      {"NotificationClosed", {7u, 2u}, NotificationSignal{7, true}},
      {"NotificationClosed", {7u, 1u}, NotificationSignal{7, false}},
      {"NotificationClosed", {7u, 3u}, NotificationSignal{7, false}},
      {"ActionInvoked", {7u, 1u}, std::nullopt},
      {"ActionInvoked", {7u}, std::nullopt},
      {"NotificationClosed", {7u, std::string("2")}, std::nullopt},
      {"NotificationClosed", {7u, 2u, 0u}, std::nullopt},
      {"NotificationClosed", {OtherArgument{}, 2u}, std::nullopt},
      {"ActivationToken", {7u, std::string("token")}, std::nullopt},
  };
  for (const auto& c : cases) EXPECT_EQ(readNotificationSignal(c.signal, c.arguments), c.read);
}

// An answer of true tells the caller to close the notification. Settling a known id also forgets
// it, so a repeated signal gets false. Of the ids 1, 2 and 3, the first two are settled and the
// unknown 9 changes nothing, which leaves a size of 1.
TEST(NotificationSignals, CloseOnlyShownNotificationsTheUserDealtWith) {
  ShownNotifications shown;
  shown.add(1);
  shown.add(2);
  shown.add(3);
  EXPECT_FALSE(shown.settle({9, true}));  // not ours
  EXPECT_TRUE(shown.settle({1, true}));
  EXPECT_FALSE(shown.settle({1, true}));   // settled once
  EXPECT_FALSE(shown.settle({2, false}));  // expired: forgotten, nothing to close
  EXPECT_EQ(shown.size(), 1u);
}

}  // namespace
}  // namespace dovra::gtk
