/*
 * Builds the default menu bar as plain data and derives the Linux form from it. makeDefaultMenu
 * assembles submenus from small item, separator and key helpers, and labelWithAppName adds the
 * system's name, trimmed as UTF-8, to three of the labels. linuxMenu reads a finished model and
 * returns a new one, filtering and rekeying the entries before it tidies the separators they leave
 * behind. The functions share no state, so a model can be built, adapted and searched
 * independently.
 */
#include "platform/menu_model.h"

#include <algorithm>
#include <cstdint>
#include <utility>

namespace dovra {
namespace {

// Unicode White_Space code points (the set a name is trimmed of).
bool isUnicodeWhiteSpace(char32_t c) {
  return (c >= 0x09 && c <= 0x0D) || c == 0x20 || c == 0x85 || c == 0xA0 || c == 0x1680 ||
         (c >= 0x2000 && c <= 0x200A) || c == 0x2028 || c == 0x2029 || c == 0x202F || c == 0x205F ||
         c == 0x3000;
}

// Decodes the UTF-8 sequence starting at `pos`; returns the code point and its length.
// A byte that does not start a well-formed sequence decodes as itself with length 1,
// which is never white space, so malformed names are kept as they are.
std::pair<char32_t, size_t> decodeAt(std::string_view text, size_t pos) {
  auto byte = [&](size_t i) { return static_cast<unsigned char>(text[i]); };
  unsigned char lead = byte(pos);
  // The top bits of the lead byte give the length: 0xC2 >> 5 is 0x6, so two bytes. 0 marks a byte
  // that cannot lead, such as a continuation byte.
  size_t length = lead < 0x80           ? 1
                  : (lead >> 5) == 0x6  ? 2
                  : (lead >> 4) == 0xE  ? 3
                  : (lead >> 3) == 0x1E ? 4
                                        : 0;
  // Checked before any further byte is read, so a sequence cut off by the end of the text never
  // causes a read past it.
  if (length == 0 || pos + length > text.size()) return {lead, 1};
  if (length == 1) return {lead, 1};
  // Keeps only the lead's payload bits, then each continuation byte adds six. For C2 A0, 0xC2 &
  // 0x1F is 0x02, and (0x02 << 6) | 0x20 gives 0xA0, the no-break space.
  char32_t c = lead & (0xFF >> (length + 1));
  for (size_t i = 1; i < length; ++i) {
    if ((byte(pos + i) & 0xC0) != 0x80) return {lead, 1};
    c = (c << 6) | (byte(pos + i) & 0x3F);
  }
  return {c, length};
}

// Returns a view into `text`, so the caller's string must outlive the result. Text that is all
// white space leaves `begin` at the end, the second loop does not run, and the view is empty.
std::string_view trimWhiteSpace(std::string_view text) {
  // Leading: decode forwards.
  size_t begin = 0;
  while (begin < text.size()) {
    auto [c, length] = decodeAt(text, begin);
    if (!isUnicodeWhiteSpace(c)) break;
    begin += length;
  }
  // Trailing: step back to the start of the last sequence, then decode it.
  size_t end = text.size();
  while (end > begin) {
    size_t start = end - 1;
    // Stops at four bytes, the longest sequence decodeAt accepts, and never steps into the part
    // already trimmed.
    while (start > begin && (static_cast<unsigned char>(text[start]) & 0xC0) == 0x80 &&
           end - start < 4)
      --start;
    auto [c, length] = decodeAt(text, start);
    // The sequence must end exactly at `end`; otherwise the last bytes are not one whole character
    // and trimming stops there.
    if (start + length != end || !isUnicodeWhiteSpace(c)) break;
    end = start;
  }
  return text.substr(begin, end - begin);
}

MenuItem item(std::string label, MenuAction action,
              std::optional<KeyEquivalent> key = std::nullopt) {
  return MenuItem{MenuItem::Kind::Action, std::move(label), action, std::move(key)};
}

// The action is only a filler. MenuItem's equality compares it too, so giving each separator the
// same one keeps them equal.
MenuItem separator() {
  return MenuItem{MenuItem::Kind::Separator, {}, MenuAction::About, std::nullopt};
}

KeyEquivalent command(std::string key, unsigned extra = kNoModifier) {
  return {std::move(key), kCommand | extra};
}

// Lists the exceptions, so an action added to the enum stays in the Linux menu unless it is named
// here.
bool hasLinuxMeaning(MenuAction action) {
  return action != MenuAction::Services && action != MenuAction::HideOthers;
}

// Command becomes Ctrl and Option becomes Alt; the full-screen toggle takes F11, the key
// every Linux desktop uses for it (Control-Command would otherwise collapse onto Ctrl).
std::optional<KeyEquivalent> linuxKey(const MenuItem& item) {
  // Tested before the key, so a full-screen item gets F11 even when it has no key of its own.
  if (item.action == MenuAction::ToggleFullScreen) return KeyEquivalent{"F11", kNoModifier};
  if (!item.key) return std::nullopt;
  KeyEquivalent key = *item.key;
  // Leaves the Command bit out, then folds it into Control. Redo's Command-Shift-Z is 1 | 2 = 3;
  // the mask leaves 2, and adding 8 gives 10, Ctrl+Shift+Z.
  unsigned mods = key.modifiers & (kShift | kOption | kControl);
  if (key.modifiers & kCommand) mods |= kControl;
  key.modifiers = mods;
  return key;
}

// Drops leading, trailing and repeated separators.
std::vector<MenuItem> tidySeparators(std::vector<MenuItem> items) {
  std::vector<MenuItem> out;
  for (auto& entry : items) {
    // Looks at what was kept, not at the input, so separators that became neighbours when an item
    // between them was removed also collapse into one.
    if (entry.isSeparator() && (out.empty() || out.back().isSeparator())) continue;
    out.push_back(std::move(entry));
  }
  // One pop is enough, because `out` never holds two separators in a row.
  if (!out.empty() && out.back().isSeparator()) out.pop_back();
  return out;
}

}  // namespace

std::string_view menuActionName(MenuAction action) {
  switch (action) {
    case MenuAction::About:
      return "about";
    case MenuAction::Services:
      return "services";
    case MenuAction::Hide:
      return "hide";
    case MenuAction::HideOthers:
      return "hide-others";
    case MenuAction::Quit:
      return "quit";
    case MenuAction::CloseWindow:
      return "close-window";
    case MenuAction::Undo:
      return "undo";
    case MenuAction::Redo:
      return "redo";
    case MenuAction::Cut:
      return "cut";
    case MenuAction::Copy:
      return "copy";
    case MenuAction::Paste:
      return "paste";
    case MenuAction::SelectAll:
      return "select-all";
    case MenuAction::ToggleFullScreen:
      return "toggle-full-screen";
    case MenuAction::Minimize:
      return "minimize";
    case MenuAction::Zoom:
      return "zoom";
  }
  // Reached only by a value that is none of the enumerators.
  return "unknown";
}

const Submenu* MenuModel::findSubmenu(std::string_view identifier) const {
  // Most default submenus have an empty identifier, so an empty search would otherwise match the
  // first of them.
  if (identifier.empty()) return nullptr;
  auto it = std::find_if(menus.begin(), menus.end(),
                         [&](const Submenu& m) { return m.identifier == identifier; });
  // Points into `menus`: adding or removing submenus, or destroying the model, can invalidate it.
  return it == menus.end() ? nullptr : &*it;
}

std::string labelWithAppName(std::string_view word,
                             const std::optional<std::string>& systemAppName) {
  std::string label(word);
  if (!systemAppName) return label;
  std::string_view name = trimWhiteSpace(*systemAppName);
  // Returns before the space is added, so a blank name gives "About", not "About ".
  if (name.empty()) return label;
  label += ' ';
  label += name;
  return label;
}

MenuModel makeDefaultMenu(std::optional<std::string> systemAppName, std::string productName) {
  MenuModel menu;
  menu.menus.push_back(
      Submenu{std::move(productName),
              {},
              {
                  item(labelWithAppName("About", systemAppName), MenuAction::About),
                  separator(),
                  item("Services", MenuAction::Services),
                  separator(),
                  item(labelWithAppName("Hide", systemAppName), MenuAction::Hide, command("h")),
                  item("Hide Others", MenuAction::HideOthers, command("h", kOption)),
                  separator(),
                  item(labelWithAppName("Quit", systemAppName), MenuAction::Quit, command("q")),
              }});
  menu.menus.push_back(
      Submenu{"File", {}, {item("Close Window", MenuAction::CloseWindow, command("w"))}});
  menu.menus.push_back(Submenu{"Edit",
                               {},
                               {
                                   item("Undo", MenuAction::Undo, command("z")),
                                   item("Redo", MenuAction::Redo, command("z", kShift)),
                                   separator(),
                                   item("Cut", MenuAction::Cut, command("x")),
                                   item("Copy", MenuAction::Copy, command("c")),
                                   item("Paste", MenuAction::Paste, command("v")),
                                   item("Select All", MenuAction::SelectAll, command("a")),
                               }});
  menu.menus.push_back(
      Submenu{"View",
              {},
              {item("Toggle Full Screen", MenuAction::ToggleFullScreen, command("f", kControl))}});
  menu.menus.push_back(Submenu{"Window",
                               std::string(kWindowMenuId),
                               {
                                   item("Minimize", MenuAction::Minimize, command("m")),
                                   item("Zoom", MenuAction::Zoom),
                                   separator(),
                                   item("Close Window", MenuAction::CloseWindow, command("w")),
                               }});
  // Has no items of its own; it is found by its identifier, and linuxMenu keeps it although it is
  // empty.
  menu.menus.push_back(Submenu{"Help", std::string(kHelpMenuId), {}});
  return menu;
}

MenuModel linuxMenu(const MenuModel& menu) {
  MenuModel out;
  for (const Submenu& submenu : menu.menus) {
    Submenu adapted{submenu.title, submenu.identifier, {}};
    for (const MenuItem& entry : submenu.items) {
      // Handled first because a separator's action means nothing and must not reach the action
      // filter or linuxKey.
      if (entry.isSeparator()) {
        adapted.items.push_back(entry);
        continue;
      }
      if (!hasLinuxMeaning(entry.action)) continue;
      MenuItem copy = entry;
      copy.key = linuxKey(entry);
      adapted.items.push_back(std::move(copy));
    }
    // Runs once the whole submenu is filtered: without Services, the separators on either side of
    // it meet, and one is dropped.
    adapted.items = tidySeparators(std::move(adapted.items));
    out.menus.push_back(std::move(adapted));
  }
  return out;
}

}  // namespace dovra
