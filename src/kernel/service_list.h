// The ordered service list. Registering a name again removes the earlier entry and
// appends the new one. Guarded by one lock, held while services are set up and while
// navigation hooks are asked (so a hook must not register services).
#pragma once

#include <functional>
#include <mutex>
#include <string_view>
#include <vector>

#include "kernel/service.h"

namespace dovra {

class ServiceList {
 public:
  void add(Service service);

  // Visits the services in list order with the list locked.
  void forEach(const std::function<void(const Service&)>& visit) const;
  // Finds a service by name and calls `visit` with it under the lock; false if none.
  bool with(std::string_view name, const std::function<void(const Service&)>& visit) const;

  std::vector<std::string> names() const;
  bool contains(std::string_view name) const;

  // Marks a service as set up; false if it already was (each is set up at most once).
  bool markSetUp(std::string_view name);

  std::recursive_mutex& mutex() const { return mutex_; }

 private:
  struct Entry {
    Service service;
    bool setUp = false;
  };
  mutable std::recursive_mutex mutex_;
  std::vector<Entry> entries_;
};

}  // namespace dovra
