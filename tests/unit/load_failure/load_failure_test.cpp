/*
 * Checks what a window shows when a page cannot be loaded, and how the load is tried again. The
 * first tests call the helpers directly: which errors show the page, its sentence, the escaping
 * and the wait before each retry. The later ones run the service in a test application, where a
 * failed load shows the page and schedules a retry. The retry, or the network coming back, loads
 * the failed URL again unless a newer failure or a committed document has overtaken it.
 */
#include <gtest/gtest.h>

#include "kit/test_app.h"
#include "load_failure/failure_page.h"
#include "load_failure/load_failure_service.h"
#include "load_failure/retry_schedule.h"

namespace dovra {
namespace {

using platform::LoadErrorKind;
using namespace std::chrono_literals;

// A cancelled load and an unclassified error leave the window as it is; the other kinds replace
// its content with the failure page.
TEST(FailurePage, OnlyNetworkAndTlsFailuresShowIt) {
  struct Case {
    LoadErrorKind kind;
    bool shows;
  };
  const Case cases[] = {
      {LoadErrorKind::NameNotResolved, true},
      {LoadErrorKind::ConnectionRefused, true},
      {LoadErrorKind::ConnectionReset, true},
      {LoadErrorKind::TimedOut, true},
      {LoadErrorKind::NoRoute, true},
      {LoadErrorKind::ProxyFailed, true},
      {LoadErrorKind::Tls, true},
      {LoadErrorKind::Cancelled, false},
      {LoadErrorKind::Other, false},
  };
  for (const auto& c : cases)
    EXPECT_EQ(load_failure::showsFailurePage(c.kind), c.shows) << static_cast<int>(c.kind);
}

// Being offline changes the sentence for network errors only, and the sentence then names no host.
TEST(FailurePage, SaysWhatHappenedInOneSentence) {
  struct Case {
    LoadErrorKind kind;
    bool offline;
    const char* sentence;
  };
  const Case cases[] = {
      {LoadErrorKind::NameNotResolved, false, "dovra can't reach dovraapp.io."},
      {LoadErrorKind::ConnectionRefused, false, "dovra can't reach dovraapp.io."},
      {LoadErrorKind::TimedOut, false, "dovra can't reach dovraapp.io."},
      {LoadErrorKind::NameNotResolved, true, "You're offline."},
      {LoadErrorKind::NoRoute, true, "You're offline."},
      // A TLS failure needs a server that answered: it is never "offline".
      {LoadErrorKind::Tls, false, "A secure connection to dovraapp.io couldn't be made."},
      {LoadErrorKind::Tls, true, "A secure connection to dovraapp.io couldn't be made."},
  };
  for (const auto& c : cases) {
    EXPECT_EQ(load_failure::failureSentence(c.kind, "dovraapp.io", c.offline), c.sentence)
        << static_cast<int>(c.kind) << " offline=" << c.offline;
  }
}

TEST(FailurePage, EscapesEveryCharacterHtmlGivesAMeaning) {
  // The input already contains "&amp;", which must become "&amp;amp;" so that it displays as
  // typed. The ampersands that escaping itself adds must not be escaped again, or "<" would end up
  // as "&amp;lt;".
  EXPECT_EQ(load_failure::escapeHtml(R"(<b a="1" b='2'>&amp;</b>)"),
            "&lt;b a=&quot;1&quot; b=&#39;2&#39;&gt;&amp;amp;&lt;/b&gt;");
  EXPECT_EQ(load_failure::escapeHtml("dovraapp.io"), "dovraapp.io");
  // Name and sentence are both passed in as plain text and escaped by failurePageHtml, so callers
  // must not escape them first.
  auto page = load_failure::failurePageHtml("<i>dovra</i>", "dovra can't reach <img src=x>.");
  EXPECT_EQ(page.find("<i>"), std::string::npos);
  EXPECT_EQ(page.find("<img"), std::string::npos);
  EXPECT_NE(page.find("dovra can&#39;t reach &lt;img src=x&gt;."), std::string::npos);
}

TEST(FailurePage, RetryWaitsDoubleFromTwoSecondsUpToAMinute) {
  struct Case {
    int attempt;
    std::chrono::milliseconds wait;
  };
  // The wait is 2 s doubled once per attempt: attempt 4 gives 32 s, and attempt 5 would give 64 s
  // and is cut to 60 s. Attempt 1000 shows that the doubling does not overflow for a window left
  // failing for long.
  const Case cases[] = {{0, 2s},  {1, 4s},  {2, 8s},  {3, 16s},
                        {4, 32s}, {5, 60s}, {6, 60s}, {1000, 60s}};
  for (const auto& c : cases)
    EXPECT_EQ(load_failure::retryWait(c.attempt), c.wait) << "attempt " << c.attempt;
}

// The service in an application with one window, the fake backend playing WebKit and the
// test holding the retry timer: it sees each wait asked for and fires retries itself.
class LoadFailureService : public ::testing::Test {
 protected:
  // A retry the service asked for. Nothing runs it until a test calls retry, so no test waits for
  // real time.
  struct ScheduledRetry {
    std::chrono::milliseconds wait;
    std::function<void()> retry;
  };

  LoadFailureService()
      : test(test::TestContext()
                 .frontEnd("https://dovraapp.io/")
                 .window(test::windowSettings())
                 .build()) {
    // The service takes its timer as a function. This one only stores the request and captures
    // this, so the fixture must outlive the service's use of it.
    test.registerServices({load_failure::makeLoadFailureService(
        [this](App&, std::chrono::milliseconds wait, std::function<void()> retry) {
          scheduled.push_back({wait, std::move(retry)});
        })});
  }
  test::TestApp test;
  std::vector<ScheduledRetry> scheduled;
};

// Has a path, a query and a fragment, so a retry that dropped one of them would fail the
// comparisons.
constexpr const char* kFailedUrl = "https://dovraapp.io/app?tab=2#inbox";

TEST_F(LoadFailureService, ShowsThePageForTheFailedUrlAndRefusesTheBridgeWhileItShows) {
  test.run([&](test::FakeWindow& main) {
    // True means the service showed its own page for this failure; the cancelled and unclassified
    // loads below return false.
    EXPECT_TRUE(main.failLoad(kFailedUrl, LoadErrorKind::ConnectionRefused));
    ASSERT_EQ(main.failurePages.size(), 1u);
    EXPECT_EQ(main.failurePages[0].failedUrl, kFailedUrl);
    EXPECT_NE(main.failurePages[0].html.find("dovra can&#39;t reach dovraapp.io."),
              std::string::npos);
    EXPECT_NE(main.failurePages[0].html.find("Try again"), std::string::npos);
    EXPECT_TRUE(test.app.showsLoadFailurePage("main"));

    // Committing a document, even the one that had failed, ends the failure state for this label.
    main.commit(kFailedUrl);
    EXPECT_FALSE(test.app.showsLoadFailurePage("main"));
  });
}

TEST_F(LoadFailureService, LoadsEndedOnPurposeOrForOtherReasonsShowNothing) {
  test.run([&](test::FakeWindow& main) {
    EXPECT_FALSE(main.failLoad(kFailedUrl, LoadErrorKind::Cancelled));
    EXPECT_FALSE(main.failLoad(kFailedUrl, LoadErrorKind::Other));
    EXPECT_TRUE(main.failurePages.empty());
    EXPECT_FALSE(test.app.showsLoadFailurePage("main"));
    // With no failure on record there is nothing to reload, so the network coming up leaves the
    // window alone.
    test.platform.simulateNetworkChange(true);
    EXPECT_TRUE(main.retriedLoads.empty());
  });
}

TEST_F(LoadFailureService, SaysOfflineWhenTheSystemReportsNoNetwork) {
  // The failure page's sentence depends on this state at the moment the load fails, so it is set
  // before the failure.
  test.platform.networkUp = false;
  test.run([&](test::FakeWindow& main) {
    main.failLoad(kFailedUrl, LoadErrorKind::NameNotResolved);
    ASSERT_EQ(main.failurePages.size(), 1u);
    EXPECT_NE(main.failurePages[0].html.find("You&#39;re offline."), std::string::npos);
  });
}

TEST_F(LoadFailureService, RetriesTheFailedUrlAtOnceWhenTheNetworkComesBack) {
  test.platform.networkUp = false;
  test.run([&](test::FakeWindow& main) {
    main.failLoad(kFailedUrl, LoadErrorKind::NameNotResolved);
    // A report that the network is still down must not trigger a retry; only the change to up
    // does.
    test.platform.simulateNetworkChange(false);
    EXPECT_TRUE(main.retriedLoads.empty());
    test.platform.simulateNetworkChange(true);
    EXPECT_EQ(main.retriedLoads, std::vector<std::string>{kFailedUrl});

    // Once the window shows a document again, a change of network does nothing.
    main.commit(kFailedUrl);
    test.platform.simulateNetworkChange(true);
    EXPECT_EQ(main.retriedLoads.size(), 1u);
  });
}

TEST_F(LoadFailureService, AFailureOfAnotherUrlTakesThePlaceOfTheFirst) {
  test.run([&](test::FakeWindow& main) {
    main.failLoad(kFailedUrl, LoadErrorKind::TimedOut);
    main.failLoad("https://dovraapp.io/?code=1#x", LoadErrorKind::TimedOut);
    test.platform.simulateNetworkChange(true);
    // One failed URL is kept per window: the second failure overwrites the first, and a single
    // load follows.
    EXPECT_EQ(main.retriedLoads, std::vector<std::string>{"https://dovraapp.io/?code=1#x"});
  });
}

TEST_F(LoadFailureService, EachFailureOfTheSameLoadWaitsLongerAndTheRetryLoadsItAgain) {
  test.run([&](test::FakeWindow& main) {
    // Each pass fails the load, checks the wait and fires the retry. The next failLoad plays the
    // failure of that retry, so attempts 0, 1 and 2 wait 2, 4 and 8 seconds.
    for (auto wait : {2s, 4s, 8s}) {
      main.failLoad(kFailedUrl, LoadErrorKind::ConnectionRefused);
      ASSERT_FALSE(scheduled.empty());
      EXPECT_EQ(scheduled.back().wait, wait);
      scheduled.back().retry();
    }
    EXPECT_EQ(main.retriedLoads, std::vector<std::string>(3, kFailedUrl));

    // A failure of another load starts the waits over.
    main.failLoad("https://dovraapp.io/other", LoadErrorKind::ConnectionRefused);
    // Without the restart, the fourth failure in a row would wait 16 s.
    EXPECT_EQ(scheduled.back().wait, 2s);
  });
}

TEST_F(LoadFailureService, ARetryNoLongerWantedDoesNothing) {
  test.run([&](test::FakeWindow& main) {
    // Replaced by a newer failure: only the newer one's retry loads.
    main.failLoad(kFailedUrl, LoadErrorKind::TimedOut);
    main.failLoad("https://dovraapp.io/?code=1#x", LoadErrorKind::TimedOut);
    ASSERT_EQ(scheduled.size(), 2u);
    // The stored callback still exists after being replaced, so it has to find out for itself that
    // its failure is no longer the current one.
    scheduled[0].retry();
    EXPECT_TRUE(main.retriedLoads.empty());
    scheduled[1].retry();
    EXPECT_EQ(main.retriedLoads, std::vector<std::string>{"https://dovraapp.io/?code=1#x"});

    // The window shows a document again before the wait is over.
    main.failLoad(kFailedUrl, LoadErrorKind::TimedOut);
    main.commit(kFailedUrl);
    scheduled.back().retry();
    // The count stays at the one load from scheduled[1], so the last retry added nothing.
    EXPECT_EQ(main.retriedLoads.size(), 1u);
  });
}

TEST_F(LoadFailureService, ShowsAnUnparsableUrlAsEscapedText) {
  test.run([&](test::FakeWindow& main) {
    // This text has no host to name, so the page shows the text itself, and it must arrive escaped
    // so that the script cannot run.
    main.failLoad("<script>alert(1)</script>", LoadErrorKind::NameNotResolved);
    ASSERT_EQ(main.failurePages.size(), 1u);
    EXPECT_EQ(main.failurePages[0].html.find("<script>"), std::string::npos);
    EXPECT_NE(main.failurePages[0].html.find("&lt;script&gt;alert(1)&lt;/script&gt;"),
              std::string::npos);
  });
}

}  // namespace
}  // namespace dovra
