// The custom URL schemes the shell serves its own content on (the command transport's
// "ipc" among them). Origin classification counts pages on these schemes as local.
#pragma once

#include <algorithm>
#include <mutex>
#include <string>
#include <string_view>
#include <vector>

namespace dovra {

class CustomSchemeRegistry {
 public:
  void add(std::string scheme) {
    std::lock_guard lock(mutex_);
    if (std::find(schemes_.begin(), schemes_.end(), scheme) == schemes_.end())
      schemes_.push_back(std::move(scheme));
  }
  bool contains(std::string_view scheme) const {
    std::lock_guard lock(mutex_);
    return std::find(schemes_.begin(), schemes_.end(), scheme) != schemes_.end();
  }

 private:
  mutable std::mutex mutex_;
  std::vector<std::string> schemes_;
};

}  // namespace dovra
