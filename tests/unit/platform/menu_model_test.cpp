/*
 * Checks the default menu, the variant made from it for Linux, and the lookup of a menu by its
 * identifier. Whole menus are compared as text: every item becomes one line through describe, and
 * expectMenus sets those lines against the expected ones in order, so a moved separator or a
 * changed key shows up as a plain difference. Smaller tests then cover how the system's name is
 * cleaned before it enters the labels, and how separators are tidied once items have been removed.
 */
#include "platform/menu_model.h"

#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include <string>
#include <vector>

namespace dovra {
namespace {

using ::testing::ElementsAre;
using ::testing::ElementsAreArray;

// One line per item: "Label <action> [Mods+key]" or "---" for a separator.
std::string describe(const MenuItem& entry) {
  // A separator is told by its kind before its other fields are read, because its label is empty
  // and its action is mere filler.
  if (entry.isSeparator()) return "---";
  std::string text = entry.label + " <" + std::string(menuActionName(entry.action)) + ">";
  if (entry.key) {
    text += " [";
    // The modifiers are written in this fixed order, whatever their bit values, and the expected
    // lines must follow it: Shift and Command with z read "[Shift+Cmd+z]".
    if (entry.key->modifiers & kControl) text += "Ctrl+";
    if (entry.key->modifiers & kOption) text += "Opt+";
    if (entry.key->modifiers & kShift) text += "Shift+";
    if (entry.key->modifiers & kCommand) text += "Cmd+";
    text += entry.key->key + "]";
  }
  return text;
}

struct ExpectedMenu {
  std::string title;
  std::string identifier;
  std::vector<std::string> items;
};

void expectMenus(const MenuModel& model, const std::vector<ExpectedMenu>& expected) {
  // The sizes must agree before model.menus is indexed below. A failed ASSERT returns from this
  // helper alone, so the calling test goes on after it.
  ASSERT_EQ(model.menus.size(), expected.size());
  for (size_t i = 0; i < expected.size(); ++i) {
    SCOPED_TRACE("menu " + expected[i].title);
    const Submenu& menu = model.menus[i];
    EXPECT_EQ(menu.title, expected[i].title);
    EXPECT_EQ(menu.identifier, expected[i].identifier);
    std::vector<std::string> items;
    for (const MenuItem& entry : menu.items) items.push_back(describe(entry));
    EXPECT_THAT(items, ElementsAreArray(expected[i].items));
  }
}

TEST(DefaultMenu, HasTheMenusItemsSeparatorsAndKeysInOrder) {
  expectMenus(
      makeDefaultMenu("dovra"),
      {
          {"dovra",
           "",
           {"About dovra <about>", "---", "Services <services>", "---", "Hide dovra <hide> [Cmd+h]",
            "Hide Others <hide-others> [Opt+Cmd+h]", "---", "Quit dovra <quit> [Cmd+q]"}},
          {"File", "", {"Close Window <close-window> [Cmd+w]"}},
          {"Edit",
           "",
           {"Undo <undo> [Cmd+z]", "Redo <redo> [Shift+Cmd+z]", "---", "Cut <cut> [Cmd+x]",
            "Copy <copy> [Cmd+c]", "Paste <paste> [Cmd+v]", "Select All <select-all> [Cmd+a]"}},
          {"View", "", {"Toggle Full Screen <toggle-full-screen> [Ctrl+Cmd+f]"}},
          {"Window",
           std::string(kWindowMenuId),
           {"Minimize <minimize> [Cmd+m]", "Zoom <zoom>", "---",
            "Close Window <close-window> [Cmd+w]"}},
          {"Help", std::string(kHelpMenuId), {}},
      });
}

TEST(DefaultMenu, ApplicationMenuLabelsFollowTheSystemName) {
  struct Case {
    std::optional<std::string> systemName;
    std::string about, hide, quit;
  };
  // A missing name, an empty one and one of nothing but white space all give the bare labels, with
  // no trailing space after the verb.
  const std::vector<Case> cases = {
      {"dovra", "About dovra", "Hide dovra", "Quit dovra"},
      {std::nullopt, "About", "Hide", "Quit"},
      {"", "About", "Hide", "Quit"},
      {" \t\n ", "About", "Hide", "Quit"},
      {"  dovra\t", "About dovra", "Hide dovra", "Quit dovra"},
      {"My  App", "About My  App", "Hide My  App", "Quit My  App"},  // inner white space is kept
      // Unicode white space (no-break space, ideographic space) is trimmed too.
      {"\u00A0dovra Beta\u3000", "About dovra Beta", "Hide dovra Beta", "Quit dovra Beta"},
      {"d\u00E9j\u00E0", "About d\u00E9j\u00E0", "Hide d\u00E9j\u00E0", "Quit d\u00E9j\u00E0"},
      // A malformed byte sequence is not white space and is kept as it is.
      {"\xC3 x \xE2\x80", "About \xC3 x \xE2\x80", "Hide \xC3 x \xE2\x80", "Quit \xC3 x \xE2\x80"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.systemName.value_or("<none>"));
    MenuModel menu = makeDefaultMenu(c.systemName);
    const auto& items = menu.menus.at(0).items;
    // Positions count separators too: About is item 0, Hide is 4 and Quit is 7, as in the full
    // listing of the default menu.
    EXPECT_EQ(items.at(0).label, c.about);
    EXPECT_EQ(items.at(4).label, c.hide);
    EXPECT_EQ(items.at(7).label, c.quit);
    // The menu's title is the product name, whatever the system calls the program.
    EXPECT_EQ(menu.menus.at(0).title, "dovra");
  }
  // The title comes from the second argument, so it can differ from the name used in the labels.
  EXPECT_EQ(makeDefaultMenu("dovra", "Other").menus.at(0).title, "Other");
}

TEST(DefaultMenu, WindowAndHelpMenusAreFoundByIdentifier) {
  MenuModel menu = makeDefaultMenu("dovra");
  // The pointer must be checked with ASSERT, not EXPECT, since the next line dereferences it.
  ASSERT_NE(menu.findSubmenu(kWindowMenuId), nullptr);
  EXPECT_EQ(menu.findSubmenu(kWindowMenuId)->title, "Window");
  ASSERT_NE(menu.findSubmenu(kHelpMenuId), nullptr);
  EXPECT_EQ(menu.findSubmenu(kHelpMenuId)->title, "Help");
  EXPECT_TRUE(menu.findSubmenu(kHelpMenuId)->items.empty());
  EXPECT_EQ(menu.findSubmenu(""), nullptr);  // untagged menus are not found by an empty id
  EXPECT_EQ(menu.findSubmenu("dovra.menu.none"), nullptr);
}

// Taking out Services leaves the separators on both sides of it next to each other, and they merge
// into one. Command becomes Control in the keys, while the full-screen item gets F11 without a
// modifier.
TEST(LinuxMenu, LeavesOutMacOnlyItemsAndUsesLinuxKeys) {
  expectMenus(
      linuxMenu(makeDefaultMenu("dovra")),
      {
          {"dovra",
           "",
           {"About dovra <about>", "---", "Hide dovra <hide> [Ctrl+h]", "---",
            "Quit dovra <quit> [Ctrl+q]"}},
          {"File", "", {"Close Window <close-window> [Ctrl+w]"}},
          {"Edit",
           "",
           {"Undo <undo> [Ctrl+z]", "Redo <redo> [Ctrl+Shift+z]", "---", "Cut <cut> [Ctrl+x]",
            "Copy <copy> [Ctrl+c]", "Paste <paste> [Ctrl+v]", "Select All <select-all> [Ctrl+a]"}},
          {"View", "", {"Toggle Full Screen <toggle-full-screen> [F11]"}},
          {"Window",
           std::string(kWindowMenuId),
           {"Minimize <minimize> [Ctrl+m]", "Zoom <zoom>", "---",
            "Close Window <close-window> [Ctrl+w]"}},
          {"Help", std::string(kHelpMenuId), {}},
      });
}

TEST(LinuxMenu, DropsSeparatorsLeftDanglingByRemovedItems) {
  auto entry = [](std::string label, MenuAction action) {
    return MenuItem{MenuItem::Kind::Action, std::move(label), action, std::nullopt};
  };
  // The action has to hold some value even in a separator; About here means nothing.
  MenuItem sep{MenuItem::Kind::Separator, {}, MenuAction::About, std::nullopt};
  MenuModel model{
      {Submenu{"Only mac",
               "",
               {sep, entry("Services", MenuAction::Services), sep, sep,
                entry("Hide Others", MenuAction::HideOthers), sep}},
       Submenu{"Mixed",
               "",
               {entry("Services", MenuAction::Services), sep, entry("Zoom", MenuAction::Zoom), sep,
                entry("Hide Others", MenuAction::HideOthers), sep, sep,
                entry("Copy", MenuAction::Copy), sep}}}};
  // In "Mixed", removing Services and Hide Others leaves: separator, Zoom, three separators, Copy,
  // separator. The first and last go and the three become one. "Only mac" is left with nothing but
  // separators, so it ends up empty.
  MenuModel linux = linuxMenu(model);
  ASSERT_EQ(linux.menus.size(), 2u);  // a menu left empty stays, like Help
  EXPECT_TRUE(linux.menus[0].items.empty());
  std::vector<std::string> mixed;
  for (const MenuItem& item : linux.menus[1].items) mixed.push_back(describe(item));
  EXPECT_THAT(mixed, ElementsAre("Zoom <zoom>", "---", "Copy <copy>"));
}

}  // namespace
}  // namespace dovra
