// Per-type application state: each service's setup step stores one record of its own type,
// and hooks look it up by type. Thread-safe; records live as long as the application.
#pragma once

#include <any>
#include <memory>
#include <mutex>
#include <string>
#include <string_view>
#include <typeindex>
#include <unordered_map>

#include "kernel/process_exit.h"

namespace dovra {

class StateRegistry {
 public:
  // Stores `value` unless a record of this type exists; returns the stored record.
  template <typename T>
  T& put(std::shared_ptr<T> value) {
    std::lock_guard lock(mutex_);
    auto [it, inserted] = records_.try_emplace(std::type_index(typeid(T)), std::move(value));
    return *std::static_pointer_cast<T>(it->second);
  }
  template <typename T, typename... Args>
  T& emplace(Args&&... args) {
    return put(std::make_shared<T>(std::forward<Args>(args)...));
  }

  // The record of type T, or null when none was stored: for records that may be missing.
  template <typename T>
  T* find() const {
    std::lock_guard lock(mutex_);
    auto it = records_.find(std::type_index(typeid(T)));
    return it == records_.end() ? nullptr : static_cast<T*>(it->second.get());
  }

  // The record of type T, which a setup step stored before anything could ask for it. Its
  // absence is a defect of the program, which then ends (see process_exit.h) with
  // "dovra: <what> was requested before it was stored".
  template <typename T>
  T& require(std::string_view what) const {
    if (T* record = find<T>()) return *record;
    fatal("dovra: " + std::string(what) + " was requested before it was stored");
  }

 private:
  mutable std::mutex mutex_;
  std::unordered_map<std::type_index, std::shared_ptr<void>> records_;
};

}  // namespace dovra
