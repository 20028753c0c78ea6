// How a trial start of the sandbox's D-Bus proxy is judged: how long its sign is waited
// for, and what the program says when the proxy would fail WebKit.
#include <gtest/gtest.h>

#include <chrono>
#include <string>

#include "platform/dbus_proxy_trial_rule.h"

namespace dovra::platform {
namespace {

using namespace std::chrono_literals;
using Rule = DbusProxyTrialRule;
using Answer = Rule::Answer;

constexpr const char* kProxy = "/usr/bin/xdg-dbus-proxy";
const Rule::Clock::time_point kStart{};

TEST(DbusProxyTrialRule, TheSignIsWaitedForUpToTheLimitFromTheTrialsStart) {
  Rule rule(kStart + 1s);
  EXPECT_EQ(rule.waitLeft(kStart + 1s), Rule::kSignWithin);
  EXPECT_EQ(rule.waitLeft(kStart + 1s + 1200ms), Rule::kSignWithin - 1200ms);
  // Asked late (the first window came long after the start): a last look, no wait.
  EXPECT_EQ(rule.waitLeft(kStart + 1s + Rule::kSignWithin), Rule::Clock::duration::zero());
  EXPECT_EQ(rule.waitLeft(kStart + 1h), Rule::Clock::duration::zero());
}

TEST(DbusProxyTrialRule, OnlyAProxyThatEndsOrStaysSilentKeepsTheSandboxOff) {
  struct Case {
    const char* what;
    Rule::Trial trial;
    const char* reason;  // nullptr: the sandbox can be had
  };
  const Case cases[] = {
      {"ready", {Answer::Ready, 0, ""}, nullptr},
      {"the trial could not be set up", {Answer::Untried, 0, ""}, nullptr},
      {"ended saying nothing",
       {Answer::Ended, 1, ""},
       "/usr/bin/xdg-dbus-proxy ended before it was ready (exit status 1)"},
      {"ended by a signal",
       {Answer::Ended, 139, ""},
       "/usr/bin/xdg-dbus-proxy ended before it was ready (exit status 139)"},
      {"ended with lines on standard error: the first is quoted",
       {Answer::Ended, 1, "bwrap: execvp /usr/bin/xdg-dbus-proxy: No such file\nmore\n"},
       "/usr/bin/xdg-dbus-proxy ended before it was ready (exit status 1: bwrap: execvp "
       "/usr/bin/xdg-dbus-proxy: No such file)"},
      {"silent",
       {Answer::Silent, 0, ""},
       "/usr/bin/xdg-dbus-proxy did not say it was ready within 5 s"},
  };
  for (const auto& c : cases) {
    Status verdict = Rule::verdict(kProxy, c.trial);
    if (!c.reason) {
      EXPECT_TRUE(verdict.ok()) << c.what << ": " << verdict.error();
    } else {
      ASSERT_FALSE(verdict.ok()) << c.what;
      EXPECT_EQ(verdict.error(), c.reason) << c.what;
    }
  }
}

}  // namespace
}  // namespace dovra::platform
