/*
 * Drives a SheetQueue with fake sheets, so that the order of its calls can be checked without any
 * window. Each fake appends a line to one shared log from its callbacks and stores the `ended` it
 * was handed, which a test calls later to move the queue on. Comparing the whole log makes a
 * missing, extra or misplaced call fail. The callbacks point at the Sheets object, which is
 * therefore declared before the queue: the queue is destroyed first, and its destruction still
 * dismisses and takes down sheets.
 */
#include <gtest/gtest.h>

#include <functional>
#include <map>
#include <string>
#include <vector>

#include "platform/cocoa/cocoa_sheet_queue.h"

namespace dovra::platform::cocoa {
namespace {

// Sheets that write what happens to them into one log, and keep the `ended` of each shown
// one so that a test can end it as the user would.
class Sheets {
 public:
  // With windowThere false, present answers false before it logs or stores anything, so the only
  // trace is a dismiss line, and end() on that name would throw.
  Sheet make(const std::string& name, bool windowThere = true) {
    Sheet sheet;
    sheet.present = [this, name, windowThere](std::function<void()> ended) {
      if (!windowThere) return false;
      log.push_back("show " + name);
      endOf[name] = std::move(ended);
      return true;
    };
    sheet.dismiss = [this, name] { log.push_back("dismiss " + name); };
    sheet.takeDown = [this, name] { log.push_back("take down " + name); };
    return sheet;
  }
  void end(const std::string& name) {
    auto ended = endOf.at(name);  // a copy: ending may show the next sheet
    ended();
  }

  std::vector<std::string> log;
  // Entries stay after use, which lets a test end a sheet a second time. Sheets shown in one test
  // need different names, or the later callback replaces the earlier.
  std::map<std::string, std::function<void()>> endOf;
};

using Log = std::vector<std::string>;

TEST(CocoaSheetQueue, ShowsOneSheetAtATimeInTheOrderAsked) {
  Sheets sheets;
  auto queue = SheetQueue::create();
  queue->add(sheets.make("a"));
  queue->add(sheets.make("b"));
  queue->add(sheets.make("c"));
  EXPECT_EQ(sheets.log, (Log{"show a"}));
  sheets.end("a");
  EXPECT_EQ(sheets.log, (Log{"show a", "show b"}));
  sheets.end("b");
  sheets.end("c");
  EXPECT_EQ(sheets.log, (Log{"show a", "show b", "show c"}));
}

TEST(CocoaSheetQueue, ASheetEndedTwiceOrLateEndsNothingElse) {
  Sheets sheets;
  auto queue = SheetQueue::create();
  queue->add(sheets.make("a"));
  queue->add(sheets.make("b"));
  // c waits as the witness: if a's second end counted as b's, the log would gain "show c".
  queue->add(sheets.make("c"));
  sheets.end("a");
  sheets.end("a");  // b stays on show
  EXPECT_EQ(sheets.log, (Log{"show a", "show b"}));
}

TEST(CocoaSheetQueue, ASheetWithoutItsWindowIsDismissedAndTheNextShown) {
  Sheets sheets;
  auto queue = SheetQueue::create();
  queue->add(sheets.make("a"));
  queue->add(sheets.make("gone", false));
  queue->add(sheets.make("b"));
  sheets.end("a");
  EXPECT_EQ(sheets.log, (Log{"show a", "dismiss gone", "show b"}));

  // With nothing on show, the refusal happens inside add itself, and the queue must be free again
  // for the next sheet.
  Sheets alone;
  auto empty = SheetQueue::create();
  empty->add(alone.make("gone", false));
  empty->add(alone.make("next"));
  EXPECT_EQ(alone.log, (Log{"dismiss gone", "show next"}));
}

TEST(CocoaSheetQueue, ASheetThatEndsWhileItIsPresentedLetsTheNextShow) {
  Sheets sheets;
  auto queue = SheetQueue::create();
  Sheet instant = sheets.make("instant");
  instant.present = [&sheets](std::function<void()> ended) {
    sheets.log.push_back("show instant");
    // Ends before present has returned, and twice: the first end lets b follow, the second must
    // not pass over b to c.
    ended();
    ended();
    return true;
  };
  queue->add(sheets.make("a"));
  queue->add(std::move(instant));
  queue->add(sheets.make("b"));
  queue->add(sheets.make("c"));
  sheets.end("a");
  EXPECT_EQ(sheets.log, (Log{"show a", "show instant", "show b"}));
}

TEST(CocoaSheetQueue, ClosingDismissesTheWaitingThenTakesDownTheShownOne) {
  Sheets sheets;
  auto queue = SheetQueue::create();
  queue->add(sheets.make("a"));
  queue->add(sheets.make("b"));
  queue->add(sheets.make("c"));
  queue->close();
  EXPECT_EQ(sheets.log, (Log{"show a", "dismiss b", "dismiss c", "dismiss a", "take down a"}));

  // The shown sheet's own end, which taking it down brings, changes nothing; a sheet asked
  // for afterwards is dismissed at once and never shown.
  sheets.end("a");
  queue->add(sheets.make("late"));
  // A second close finds nothing left to dismiss or take down, so it adds no line.
  queue->close();
  EXPECT_EQ(sheets.log,
            (Log{"show a", "dismiss b", "dismiss c", "dismiss a", "take down a", "dismiss late"}));
}

TEST(CocoaSheetQueue, ClosingWithNothingShownOnlyClosesTheQueue) {
  Sheets sheets;
  auto queue = SheetQueue::create();
  queue->add(sheets.make("a"));
  sheets.end("a");
  queue->close();
  queue->add(sheets.make("b"));
  EXPECT_EQ(sheets.log, (Log{"show a", "dismiss b"}));
}

TEST(CocoaSheetQueue, ADismissalThatAsksForAnotherSheetGetsItDismissedToo) {
  Sheets sheets;
  auto queue = SheetQueue::create();
  Sheet asking = sheets.make("asking");
  // close runs this callback, so add enters the queue again in the middle of closing. The new
  // sheet is dismissed before the shown one is touched.
  asking.dismiss = [&sheets, &queue] {
    sheets.log.push_back("dismiss asking");
    queue->add(sheets.make("asked"));
  };
  queue->add(sheets.make("a"));
  queue->add(std::move(asking));
  queue->close();
  EXPECT_EQ(sheets.log,
            (Log{"show a", "dismiss asking", "dismiss asked", "dismiss a", "take down a"}));
}

TEST(CocoaSheetQueue, GoingAwayDismissesEverySheetAndLaterEndsAreHarmless) {
  Sheets sheets;
  {
    auto queue = SheetQueue::create();
    queue->add(sheets.make("a"));
    queue->add(sheets.make("b"));
  }
  EXPECT_EQ(sheets.log, (Log{"show a", "dismiss b", "dismiss a", "take down a"}));
  // The stored callback outlives the queue, so it must cope with the queue being gone.
  sheets.end("a");  // AppKit ends the sheet after its owner is gone
  EXPECT_EQ(sheets.log.size(), 4u);
}

}  // namespace
}  // namespace dovra::platform::cocoa
