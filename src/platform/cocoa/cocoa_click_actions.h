// What a click on each notification does, kept only as long as the notification centre may
// still show the notification. Plain C++ (the centre is AppKit's), unit-tested on every
// platform.
//
// The centre tells of a click, and (privately) of an alert closed with its button, but not
// of a notification the user cleared from its list or that it let go of by itself; an
// action kept until one of the first two would stay for ever. So each new delivery first
// compares the actions with the notifications the centre still holds: a notification it has
// reported delivered (or stopped being waited for) and no longer holds can never be clicked,
// and its action goes. One just handed over and not yet reported is kept: the centre may
// add it to its list a moment later.
#pragma once

#include <cstddef>
#include <functional>
#include <map>
#include <set>
#include <string>

namespace dovra::platform::cocoa {

class ClickActions {
 public:
  // A notification handed to the centre, not yet reported delivered.
  void add(const std::string& identifier, std::function<void()> action);
  // The centre reported it delivered, or the wait for that report ended.
  void settle(const std::string& identifier);
  // The user clicked it: its action, once (empty when there is none).
  std::function<void()> take(const std::string& identifier);
  // The user closed it.
  void forget(const std::string& identifier);
  // Forgets the action of every settled notification that is not in `held`, the
  // identifiers of the notifications the centre still holds.
  void keepOnly(const std::set<std::string>& held);

  std::size_t size() const { return actions_.size(); }

 private:
  struct Entry {
    std::function<void()> action;
    bool settled = false;
  };
  std::map<std::string, Entry> actions_;
};

}  // namespace dovra::platform::cocoa
