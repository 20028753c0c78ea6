/*
 * Turns the seam's portable values into what AppKit and WebKit expect, and AppKit's coordinates
 * back into the seam's. Each function works from its arguments and constant tables alone, so there
 * is no state to set up and no order of calls to keep. The largest, cocoaKey, tries a single
 * printable character, then a function key, then the named-key table, and encodes the character it
 * finds as UTF-8.
 */
#include "platform/cocoa/cocoa_rules.h"

#include <algorithm>
#include <array>
#include <cctype>
#include <charconv>

namespace dovra::platform::cocoa {
namespace {

// AppKit's function-key characters live in the Unicode private use area (NSF1FunctionKey
// is U+F704, the other F keys follow in order; the arrows and editing keys sit beside them).
constexpr char32_t kF1FunctionKey = 0xF704;
constexpr int kLastFunctionKeyNumber = 35;

struct NamedKey {
  std::string_view name;
  char32_t character;
};
constexpr std::array<NamedKey, 13> kNamedKeys{{
    {"Up", 0xF700},
    {"Down", 0xF701},
    {"Left", 0xF702},
    {"Right", 0xF703},
    {"ForwardDelete", 0xF728},
    {"Home", 0xF729},
    {"End", 0xF72B},
    {"PageUp", 0xF72C},
    {"PageDown", 0xF72D},
    {"Return", U'\r'},
    {"Tab", U'\t'},
    {"Space", U' '},
    {"Escape", 0x1B},
}};

// Encodes one code point in one to three bytes; 0xF704 becomes EF 9C 84. There is no four-byte
// branch, so a character above U+FFFF must not be added to the key table without one.
std::string utf8(char32_t c) {
  std::string out;
  if (c < 0x80) {
    out += static_cast<char>(c);
  } else if (c < 0x800) {
    out += static_cast<char>(0xC0 | (c >> 6));
    out += static_cast<char>(0x80 | (c & 0x3F));
  } else {
    out += static_cast<char>(0xE0 | (c >> 12));
    out += static_cast<char>(0x80 | ((c >> 6) & 0x3F));
    out += static_cast<char>(0x80 | (c & 0x3F));
  }
  return out;
}

// "F1".."F35" -> the key's number; anything else -> nullopt.
std::optional<int> functionKeyNumber(std::string_view key) {
  // Refusing a leading zero leaves each key a single spelling: "F1" passes, "F01" does not.
  if (key.size() < 2 || key.size() > 3 || key[0] != 'F' || key[1] == '0') return std::nullopt;
  int number = 0;
  auto [end, error] = std::from_chars(key.data() + 1, key.data() + key.size(), number);
  // from_chars stops quietly at the first non-digit, so "F1x" would pass as 1 if the end were not
  // checked.
  if (error != std::errc{} || end != key.data() + key.size()) return std::nullopt;
  // The lower bound also matters for signs: "F-1" parses as -1 and is refused here.
  if (number < 1 || number > kLastFunctionKeyNumber) return std::nullopt;
  return number;
}

bool sameHeaderName(std::string_view a, std::string_view b) {
  return std::equal(a.begin(), a.end(), b.begin(), b.end(), [](unsigned char x, unsigned char y) {
    return std::tolower(x) == std::tolower(y);
  });
}

}  // namespace

NotificationSound notificationSound(const std::optional<std::string>& soundName) {
  if (!soundName || soundName->empty()) return {};
  if (*soundName == kDefaultSoundName) return {SoundKind::SystemDefault, {}};
  return {SoundKind::Named, *soundName};
}

std::string notificationSenderIdentifier(std::string_view appIdentifier,
                                         bool knownToLaunchServices) {
  return std::string(knownToLaunchServices ? appIdentifier : kFallbackSenderIdentifier);
}

CocoaKey cocoaKey(const KeyEquivalent& key) {
  CocoaKey out;
  // isgraph leaves out the space and control characters. A lone "F" is caught here as the letter,
  // before the function-key parser sees it.
  if (key.key.size() == 1 && std::isgraph(static_cast<unsigned char>(key.key[0]))) {
    out.characters =
        std::string(1, static_cast<char>(std::tolower(static_cast<unsigned char>(key.key[0]))));
  } else if (auto number = functionKeyNumber(key.key)) {
    // The characters are consecutive, so F5 is 0xF704 + 4 = 0xF708.
    out.characters = utf8(kF1FunctionKey + static_cast<char32_t>(*number - 1));
  } else {
    auto named = std::find_if(kNamedKeys.begin(), kNamedKeys.end(),
                              [&](const NamedKey& candidate) { return candidate.name == key.key; });
    // Leaves before the modifiers are read, so an unknown key yields a wholly default CocoaKey.
    // Names match case-sensitively: "up" is not "Up".
    if (named == kNamedKeys.end()) return {};
    out.characters = utf8(named->character);
  }
  out.command = (key.modifiers & kCommand) != 0;
  out.shift = (key.modifiers & kShift) != 0;
  out.option = (key.modifiers & kOption) != 0;
  out.control = (key.modifiers & kControl) != 0;
  return out;
}

std::string_view standardSelector(MenuAction action) {
  switch (action) {
    case MenuAction::About:
    case MenuAction::Services:
      return {};
    case MenuAction::Hide:
      return "hide:";
    case MenuAction::HideOthers:
      return "hideOtherApplications:";
    case MenuAction::Quit:
      return "terminate:";
    case MenuAction::CloseWindow:
      return "performClose:";
    case MenuAction::Undo:
      return "undo:";
    case MenuAction::Redo:
      return "redo:";
    case MenuAction::Cut:
      return "cut:";
    case MenuAction::Copy:
      return "copy:";
    case MenuAction::Paste:
      return "paste:";
    case MenuAction::SelectAll:
      return "selectAll:";
    case MenuAction::ToggleFullScreen:
      return "toggleFullScreen:";
    case MenuAction::Minimize:
      return "performMiniaturize:";
    case MenuAction::Zoom:
      return "performZoom:";
  }
  // Reached only by a value outside the listed actions; it is treated as having no standard
  // selector.
  return {};
}

Point topLeftPoint(Point inView, double viewHeight, bool viewIsFlipped) {
  if (viewIsFlipped) return inView;
  // In an unflipped view 600 high, y = 100 from the bottom becomes 500 from the top.
  return {inView.x, viewHeight - inView.y};
}

Point topLeftScreenPosition(double x, double y, double height, double primaryScreenHeight,
                            double scaleFactor) {
  // y is the bottom edge, so y + height is the top one. With y 100, height 200, a primary screen
  // 900 high and scale 2, the result is (900 - 300) * 2 = 1200. A rectangle above the primary
  // screen gives a negative y.
  return {x * scaleFactor, (primaryScreenHeight - (y + height)) * scaleFactor};
}

std::vector<std::pair<std::string, std::string>> responseHeaderFields(
    const SchemeResponse& response) {
  std::vector<std::pair<std::string, std::string>> fields;
  for (const auto& header : response.headers) {
    // A linear search keeps the fields in order of first appearance: "Vary: a" followed by "vary:
    // b" ends as one field, "Vary: a, b".
    auto existing = std::find_if(fields.begin(), fields.end(), [&](const auto& field) {
      return sameHeaderName(field.first, header.first);
    });
    if (existing == fields.end()) {
      fields.push_back(header);
    } else {
      existing->second += ", ";
      existing->second += header.second;
    }
  }
  // Only the name counts: a Content-Type header with an empty value still keeps
  // response.contentType out.
  bool hasContentType = std::any_of(fields.begin(), fields.end(), [](const auto& field) {
    return sameHeaderName(field.first, "Content-Type");
  });
  if (!hasContentType && !response.contentType.empty()) {
    fields.emplace_back("Content-Type", response.contentType);
  }
  return fields;
}

}  // namespace dovra::platform::cocoa
