/*
 * Keeps one action per notification identifier, from `add` until it is taken, forgotten or, once
 * settled, swept out by `keepOnly`.
 */
#include "platform/cocoa/cocoa_click_actions.h"

#include <utility>

namespace dovra::platform::cocoa {

void ClickActions::add(const std::string& identifier, std::function<void()> action) {
  // Adding an identifier again replaces its action and makes it unsettled. An empty action changes
  // nothing.
  if (action) actions_[identifier] = Entry{std::move(action), false};
}

void ClickActions::settle(const std::string& identifier) {
  auto entry = actions_.find(identifier);
  if (entry != actions_.end()) entry->second.settled = true;
}

std::function<void()> ClickActions::take(const std::string& identifier) {
  // The entry leaves the map before the caller runs the action, so a second `take` returns an
  // empty function.
  auto node = actions_.extract(identifier);
  if (!node) return {};
  return std::move(node.mapped().action);
}

void ClickActions::forget(const std::string& identifier) { actions_.erase(identifier); }

void ClickActions::keepOnly(const std::set<std::string>& held) {
  std::erase_if(actions_, [&](const auto& entry) {
    return entry.second.settled && !held.contains(entry.first);
  });
}

}  // namespace dovra::platform::cocoa
