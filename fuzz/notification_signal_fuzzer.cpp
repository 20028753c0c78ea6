// Fuzzes how the Linux backend reads the notification server's signals, and the
// bookkeeping of shown notifications they drive.
//
// Input: lines of words separated by single spaces. "shown <id>" records a notification
// the server showed; any other line is a signal: its name, then its arguments, each
// "u<decimal>" for a uint32, "s<text>" for a string, or another word for an argument of
// another type.
//
// Besides the sanitizers it checks the signals' meaning: only ActionInvoked (u, s) and
// NotificationClosed (u, u) are read, a close is asked for only a notification that is
// shown and that the user dealt with, and a signal that names a notification forgets it.
#include <charconv>
#include <cstdint>
#include <optional>
#include <set>
#include <string>
#include <string_view>
#include <variant>
#include <vector>

#include "fuzz_check.h"
#include "platform/gtk/notification_signals.h"

namespace {

using dovra::fuzz::check;
using dovra::gtk::OtherArgument;
using dovra::gtk::SignalArgument;

std::vector<std::string_view> split(std::string_view text, char separator) {
  std::vector<std::string_view> parts;
  for (;;) {
    auto at = text.find(separator);
    parts.push_back(text.substr(0, at));
    if (at == std::string_view::npos) return parts;
    text.remove_prefix(at + 1);
  }
}

std::optional<uint32_t> number(std::string_view text) {
  uint32_t value = 0;
  auto [end, ec] = std::from_chars(text.data(), text.data() + text.size(), value);
  if (ec != std::errc() || end != text.data() + text.size() || text.empty()) return std::nullopt;
  return value;
}

SignalArgument argumentOf(std::string_view word) {
  if (word.starts_with('u')) {
    if (auto value = number(word.substr(1))) return *value;
  }
  if (word.starts_with('s')) return std::string(word.substr(1));
  return OtherArgument{};
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  if (size > 4096) return 0;
  dovra::gtk::ShownNotifications shown;
  std::set<uint32_t> model;
  for (auto line : split(std::string_view(reinterpret_cast<const char*>(data), size), '\n')) {
    const auto words = split(line, ' ');
    if (words.size() == 2 && words[0] == "shown") {
      if (auto id = number(words[1])) {
        shown.add(*id);
        model.insert(*id);
      }
      continue;
    }
    const std::string_view name = words[0];
    std::vector<SignalArgument> arguments;
    for (size_t i = 1; i < words.size(); ++i) arguments.push_back(argumentOf(words[i]));

    const auto read = dovra::gtk::readNotificationSignal(name, arguments);
    const bool twoArguments =
        arguments.size() == 2 && std::holds_alternative<uint32_t>(arguments[0]);
    const bool expected =
        twoArguments &&
        ((name == "ActionInvoked" && std::holds_alternative<std::string>(arguments[1])) ||
         (name == "NotificationClosed" && std::holds_alternative<uint32_t>(arguments[1])));
    check(read.has_value() == expected, "only the two signals of their shapes are read", line);
    if (!read) continue;
    check(read->id == std::get<uint32_t>(arguments[0]), "the id is the first argument", line);
    check(read->byUser == (name == "ActionInvoked" || std::get<uint32_t>(arguments[1]) == 2),
          "a click or a dismissal by the user is the user's doing", line);

    const bool wasShown = model.erase(read->id) != 0;
    check(shown.settle(*read) == (wasShown && read->byUser),
          "a close is asked for a shown notification the user dealt with", line);
    check(shown.size() == model.size(), "a signal forgets the notification it names", line);
  }
  return 0;
}
