/*
 * Keeps services in registration order, each beside a set-up flag, with one mutex guarding both.
 * Visitors run while it is held, so a slow one holds up other threads using the list.
 */
#include "kernel/service_list.h"

#include <algorithm>

namespace dovra {

void ServiceList::add(Service service) {
  std::lock_guard lock(mutex_);
  // Adding a to [a, b] gives [b, a], and the new entry starts as not set up even if the old one
  // was.
  std::erase_if(entries_, [&](const Entry& entry) { return entry.service.name == service.name; });
  entries_.push_back(Entry{std::move(service), false});
}

void ServiceList::forEach(const std::function<void(const Service&)>& visit) const {
  std::lock_guard lock(mutex_);
  for (const auto& entry : entries_) visit(entry.service);
}

bool ServiceList::with(std::string_view name,
                       const std::function<void(const Service&)>& visit) const {
  std::lock_guard lock(mutex_);
  for (const auto& entry : entries_) {
    if (entry.service.name == name) {
      visit(entry.service);
      return true;
    }
  }
  return false;
}

std::vector<std::string> ServiceList::names() const {
  std::lock_guard lock(mutex_);
  std::vector<std::string> out;
  out.reserve(entries_.size());
  for (const auto& entry : entries_) out.push_back(entry.service.name);
  return out;
}

bool ServiceList::contains(std::string_view name) const {
  return with(name, [](const Service&) {});
}

// Claims the setup of a service: the first call for an entry returns true, while a repeated call
// or an unknown name returns false.
bool ServiceList::markSetUp(std::string_view name) {
  std::lock_guard lock(mutex_);
  for (auto& entry : entries_) {
    if (entry.service.name == name) {
      if (entry.setUp) return false;
      entry.setUp = true;
      return true;
    }
  }
  return false;
}

}  // namespace dovra
