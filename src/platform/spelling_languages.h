// Which languages text typed into the page is spell-checked in: the same rule for every
// backend that chooses the languages itself.
#pragma once

#include <functional>
#include <span>
#include <string>
#include <vector>

namespace dovra::platform {

// The user's languages in order of preference, from the locale names the system gives
// (as "de_DE.UTF-8", "de_DE", "de", "C"): encodings and modifiers dropped, "C" and "POSIX"
// skipped, each only once, and only those `hasDictionary` accepts. A bare language ("de")
// is left out once a regional form of it ("de_DE") was taken: it would only check the same
// words twice. Empty when no language has a dictionary.
std::vector<std::string> spellingLanguages(
    std::span<const std::string> localeNames,
    const std::function<bool(const std::string& language)>& hasDictionary);

}  // namespace dovra::platform
