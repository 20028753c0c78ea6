/*
 * Checks the list that holds an application's services: names come back in registration order, a
 * repeated name replaces the earlier entry, and each registration can be marked as set up once.
 * Lookups and marks for a name that is not listed return false.
 */
#include <gtest/gtest.h>

#include "kernel/service_list.h"

namespace dovra {
namespace {

Service named(std::string name, std::string script = "") {
  Service service;
  service.name = std::move(name);
  // A service without script text keeps pageScript empty, so only entries named with a script may
  // have it dereferenced.
  if (!script.empty()) service.pageScript = PageScript{std::move(script), true};
  return service;
}

TEST(ServiceListTest, KeepsRegistrationOrder) {
  ServiceList list;
  for (auto name : {"single-instance", "opener", "deep-link", "notification", "oauth-bridge"})
    list.add(named(name));
  EXPECT_EQ(list.names(), (std::vector<std::string>{"single-instance", "opener", "deep-link",
                                                    "notification", "oauth-bridge"}));
  EXPECT_TRUE(list.contains("deep-link"));
  // Names match whole, not by prefix.
  EXPECT_FALSE(list.contains("deep"));
}

TEST(ServiceListTest, ASecondRegistrationReplacesTheFirstAtTheEnd) {
  ServiceList list;
  list.add(named("a", "first a"));
  list.add(named("b"));
  list.add(named("c"));
  // The new "a" does not take over the old slot: a, b, c becomes b, c, a.
  list.add(named("a", "second a"));
  EXPECT_EQ(list.names(), (std::vector<std::string>{"b", "c", "a"}));
  std::string script;
  EXPECT_TRUE(list.with("a", [&](const Service& s) { script = s.pageScript->source; }));
  EXPECT_EQ(script, "second a");
  EXPECT_FALSE(list.with("missing", [](const Service&) { FAIL(); }));
}

TEST(ServiceListTest, EachServiceIsSetUpAtMostOnce) {
  ServiceList list;
  list.add(named("a"));
  EXPECT_TRUE(list.markSetUp("a"));
  EXPECT_FALSE(list.markSetUp("a"));
  EXPECT_FALSE(list.markSetUp("unknown"));
  list.add(named("a"));  // a new registration is a new service
  EXPECT_TRUE(list.markSetUp("a"));
}

}  // namespace
}  // namespace dovra
