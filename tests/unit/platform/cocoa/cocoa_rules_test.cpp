// The macOS backend's platform-free decisions: notification sound and sender, menu key
// equivalents and actions, geometry flips, and the "ipc" scheme's response headers.
#include "platform/cocoa/cocoa_rules.h"

#include <gtest/gtest.h>

#include <map>
#include <optional>
#include <string>

namespace dovra::platform::cocoa {
namespace {

TEST(CocoaNotificationSound, FollowsTheSoundRules) {
  struct Case {
    std::optional<std::string> soundName;
    NotificationSound expected;
  };
  const Case cases[] = {
      {std::nullopt, {SoundKind::None, ""}},
      {"", {SoundKind::None, ""}},
      {"NSUserNotificationDefaultSoundName", {SoundKind::SystemDefault, ""}},
      // Only the exact name means the default; anything else is a sound name as given.
      {"nsusernotificationdefaultsoundname",
       {SoundKind::Named, "nsusernotificationdefaultsoundname"}},
      {"Glass", {SoundKind::Named, "Glass"}},
      {" ", {SoundKind::Named, " "}},
  };
  for (const auto& c : cases) {
    EXPECT_EQ(notificationSound(c.soundName), c.expected) << c.soundName.value_or("<absent>");
  }
}

TEST(CocoaNotificationSender, FallsBackToTerminalWhenTheSystemDoesNotKnowTheApp) {
  EXPECT_EQ(notificationSenderIdentifier("io.dovraapp.desktop", true), "io.dovraapp.desktop");
  EXPECT_EQ(notificationSenderIdentifier("io.dovraapp.desktop", false), "com.apple.Terminal");
}

TEST(CocoaMenuKey, TranslatesKeysAndModifiers) {
  struct Case {
    KeyEquivalent key;
    CocoaKey expected;
  };
  const Case cases[] = {
      {{"q", kCommand}, {"q", true, false, false, false}},
      // Shift stays a modifier flag; the letter is not upper-cased.
      {{"z", kCommand | kShift}, {"z", true, true, false, false}},
      {{"h", kCommand | kOption}, {"h", true, false, true, false}},
      {{"f", kControl | kCommand}, {"f", true, false, false, true}},
      {{"Q", kCommand}, {"q", true, false, false, false}},
      {{"1", kCommand}, {"1", true, false, false, false}},
      // AppKit's function-key characters: U+F704 for F1 onwards.
      {{"F1", kNoModifier}, {"\xEF\x9C\x84", false, false, false, false}},
      {{"F11", kNoModifier}, {"\xEF\x9C\x8E", false, false, false, false}},
      {{"F35", kShift}, {"\xEF\x9C\xA6", false, true, false, false}},
      {{"Escape", kNoModifier}, {"\x1B", false, false, false, false}},
      {{"Up", kCommand}, {"\xEF\x9C\x80", true, false, false, false}},
      // Keys AppKit cannot take give no key equivalent at all, modifiers included.
      {{"F36", kCommand}, {}},
      {{"F0", kCommand}, {}},
      {{"F01", kCommand}, {}},
      {{"F1x", kCommand}, {}},
      {{"Bogus", kCommand}, {}},
      {{"", kCommand}, {}},
      {{" ", kCommand}, {}},
  };
  for (const auto& c : cases) EXPECT_EQ(cocoaKey(c.key), c.expected) << "key " << c.key.key;
}

// Every item of the default menu sends the standard AppKit action for what it does; About and
// the Services submenu are handled by the backend itself.
TEST(CocoaMenuActions, DefaultMenuItemsSendTheStandardSelectors) {
  const std::map<std::string, std::string> expectedByLabel = {
      {"About dovra", ""},
      {"Services", ""},
      {"Hide dovra", "hide:"},
      {"Hide Others", "hideOtherApplications:"},
      {"Quit dovra", "terminate:"},
      {"Close Window", "performClose:"},
      {"Undo", "undo:"},
      {"Redo", "redo:"},
      {"Cut", "cut:"},
      {"Copy", "copy:"},
      {"Paste", "paste:"},
      {"Select All", "selectAll:"},
      {"Toggle Full Screen", "toggleFullScreen:"},
      {"Minimize", "performMiniaturize:"},
      {"Zoom", "performZoom:"},
  };
  size_t checked = 0;
  for (const auto& submenu : makeDefaultMenu(std::string("dovra")).menus) {
    for (const auto& item : submenu.items) {
      if (item.isSeparator()) continue;
      auto expected = expectedByLabel.find(item.label);
      ASSERT_NE(expected, expectedByLabel.end()) << "unexpected item " << item.label;
      EXPECT_EQ(standardSelector(item.action), expected->second) << item.label;
      ++checked;
    }
  }
  EXPECT_GE(checked, expectedByLabel.size());
}

TEST(CocoaGeometry, FlipsBottomUpCoordinatesToTopDown) {
  EXPECT_EQ(topLeftPoint({10, 30}, 700, /*viewIsFlipped=*/false).y, 670);
  EXPECT_EQ(topLeftPoint({10, 30}, 700, /*viewIsFlipped=*/false).x, 10);
  EXPECT_EQ(topLeftPoint({10, 30}, 700, /*viewIsFlipped=*/true).y, 30);

  // A 300-point-high window whose bottom edge is 200 points above the bottom of a
  // 1000-point-high primary screen has its top 500 points below the screen's top.
  Point position = topLeftScreenPosition(100, 200, 300, 1000, 2.0);
  EXPECT_EQ(position.x, 200);
  EXPECT_EQ(position.y, 1000);
  // Screens left of and below the primary one have negative AppKit coordinates.
  position = topLeftScreenPosition(-1920, -1080, 1080, 1000, 1.0);
  EXPECT_EQ(position.x, -1920);
  EXPECT_EQ(position.y, 1000);
}

TEST(CocoaSchemeResponse, HeaderFieldsCarryTheContentTypeOnceAndJoinRepeats) {
  using Fields = std::vector<std::pair<std::string, std::string>>;
  struct Case {
    SchemeResponse response;
    Fields expected;
  };
  const Case cases[] = {
      {{200, "application/json", {{"Access-Control-Allow-Origin", "*"}}, ""},
       {{"Access-Control-Allow-Origin", "*"}, {"Content-Type", "application/json"}}},
      // A content type among the headers (any spelling) wins over the response's own.
      {{200, "application/json", {{"content-type", "application/octet-stream"}}, ""},
       {{"content-type", "application/octet-stream"}}},
      {{404, "", {}, ""}, {}},
      {{200, "text/plain", {{"Vary", "Origin"}, {"vary", "Accept"}, {"X-A", "1"}}, ""},
       {{"Vary", "Origin, Accept"}, {"X-A", "1"}, {"Content-Type", "text/plain"}}},
  };
  for (const auto& c : cases) EXPECT_EQ(responseHeaderFields(c.response), c.expected);
}

}  // namespace
}  // namespace dovra::platform::cocoa
