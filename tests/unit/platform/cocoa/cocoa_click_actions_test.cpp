#include <gtest/gtest.h>

#include <set>
#include <string>
#include <vector>

#include "platform/cocoa/cocoa_click_actions.h"

namespace dovra::platform::cocoa {
namespace {

// Click actions that write the notification they belong to into one log.
class ClickActionsTest : public ::testing::Test {
 protected:
  void add(const std::string& id) {
    actions.add(id, [this, id] { clicked.push_back(id); });
  }
  bool click(const std::string& id) {
    auto action = actions.take(id);
    if (!action) return false;
    action();
    return true;
  }

  ClickActions actions;
  std::vector<std::string> clicked;
};

TEST_F(ClickActionsTest, AClickRunsTheActionOnce) {
  add("a");
  actions.settle("a");
  EXPECT_TRUE(click("a"));
  EXPECT_FALSE(click("a"));
  EXPECT_FALSE(click("never-added"));
  EXPECT_EQ(clicked, std::vector<std::string>{"a"});
  EXPECT_EQ(actions.size(), 0u);
}

TEST_F(ClickActionsTest, ANotificationWithoutActionIsNotKept) {
  actions.add("plain", {});
  EXPECT_EQ(actions.size(), 0u);
  EXPECT_FALSE(click("plain"));
}

TEST_F(ClickActionsTest, AClosedNotificationLosesItsAction) {
  add("a");
  actions.forget("a");
  EXPECT_FALSE(click("a"));
  EXPECT_TRUE(clicked.empty());
}

// What the centre still holds decides which actions stay: only those of notifications it
// has reported delivered and no longer lists go; one not yet reported may still appear.
TEST_F(ClickActionsTest, OnlyActionsOfSettledNotificationsTheCentreNoLongerHoldsGo) {
  add("cleared");     // delivered, then cleared from the list by the user
  add("still-held");  // delivered and still in the list
  add("pending");     // handed over, not yet reported
  add("given-up");    // never reported: the wait for it ended
  actions.settle("cleared");
  actions.settle("still-held");
  actions.settle("given-up");

  actions.keepOnly({"still-held"});
  EXPECT_EQ(actions.size(), 2u);
  EXPECT_FALSE(click("cleared"));
  EXPECT_FALSE(click("given-up"));
  EXPECT_TRUE(click("still-held"));
  EXPECT_TRUE(click("pending"));
  EXPECT_EQ(clicked, (std::vector<std::string>{"still-held", "pending"}));
}

TEST_F(ClickActionsTest, APendingNotificationIsCheckedOnceSettled) {
  add("a");
  actions.keepOnly({});
  EXPECT_EQ(actions.size(), 1u);
  actions.settle("a");
  actions.keepOnly({"a"});
  EXPECT_EQ(actions.size(), 1u);
  actions.keepOnly({});
  EXPECT_EQ(actions.size(), 0u);
}

// However many notifications come and go, the actions kept are those the centre holds.
TEST_F(ClickActionsTest, ManyDeliveriesKeepNoMoreThanTheCentreHolds) {
  std::set<std::string> held;  // a centre that keeps the last five
  std::vector<std::string> order;
  for (int i = 0; i < 1000; ++i) {
    actions.keepOnly(held);
    std::string id = "n" + std::to_string(i);
    add(id);
    actions.settle(id);
    order.push_back(id);
    held.insert(id);
    if (held.size() > 5) held.erase(order[order.size() - 6]);
  }
  actions.keepOnly(held);
  EXPECT_EQ(actions.size(), 5u);
  EXPECT_TRUE(click("n999"));
  EXPECT_FALSE(click("n994"));
}

TEST_F(ClickActionsTest, SettlingOrForgettingAnUnknownNotificationDoesNothing) {
  actions.settle("unknown");
  actions.forget("unknown");
  EXPECT_EQ(actions.size(), 0u);
}

}  // namespace
}  // namespace dovra::platform::cocoa
