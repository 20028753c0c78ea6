/*
 * Reduces locale names to spell-check languages in one pass, comparing each with those already
 * chosen and asking for a dictionary last.
 */
#include "platform/spelling_languages.h"

#include <algorithm>

namespace dovra::platform {
namespace {

// "de_DE.UTF-8@euro" → "de_DE".
std::string languageOf(const std::string& localeName) {
  return localeName.substr(0, localeName.find_first_of(".@"));
}

std::string baseLanguage(const std::string& language) {
  return language.substr(0, language.find('_'));
}

}  // namespace

std::vector<std::string> spellingLanguages(
    std::span<const std::string> localeNames,
    const std::function<bool(const std::string& language)>& hasDictionary) {
  std::vector<std::string> chosen;
  for (const auto& name : localeNames) {
    std::string language = languageOf(name);
    if (language.empty() || language == "C" || language == "POSIX") continue;
    if (std::ranges::find(chosen, language) != chosen.end()) continue;
    const bool regional = language.find('_') != std::string::npos;
    // Order matters: "de_DE" then "de" gives one entry, but "de" then "de_DE" gives both.
    if (!regional && std::ranges::any_of(chosen, [&](const std::string& taken) {
          return baseLanguage(taken) == language;
        }))
      continue;
    // A refused language is not recorded, so "de" can still be taken after a refused "de_AT".
    if (hasDictionary(language)) chosen.push_back(std::move(language));
  }
  return chosen;
}

}  // namespace dovra::platform
