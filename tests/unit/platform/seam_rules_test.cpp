// The rules every backend shares: which responses are downloaded, and which languages are
// spell-checked.
#include <gtest/gtest.h>

#include <set>

#include "platform/download_response.h"
#include "platform/spelling_languages.h"

namespace dovra::platform {
namespace {

TEST(DownloadResponse, WhatTheViewCannotShowOrAnAttachmentIsDownloaded) {
  struct Case {
    bool viewCanShow;
    std::optional<std::string_view> disposition;
    bool download;
  };
  // A response the view cannot show is downloaded whatever its disposition. Otherwise the part
  // before the first semicolon decides, without regard to case or surrounding white space, and it
  // must match as a whole: "attachments", or the word inside a file name, does not count.
  const std::vector<Case> cases = {
      {true, std::nullopt, false},
      {false, std::nullopt, true},
      {false, "inline", true},
      {true, "inline", false},
      {true, "inline; filename=\"a.pdf\"", false},
      {true, "attachment", true},
      {true, "attachment; filename=\"report.txt\"", true},
      {true, "  ATTACHMENT ;filename=x", true},
      {true, "\tAttachment", true},
      {true, "attachments", false},
      {true, "inline; filename=\"attachment\"", false},
      {true, "", false},
  };
  for (const auto& c : cases)
    EXPECT_EQ(isDownloadResponse(c.viewCanShow, c.disposition), c.download)
        << c.viewCanShow << " " << c.disposition.value_or("(none)");
}

TEST(SpellingLanguages, TheUsersLanguagesThatHaveADictionaryEachOnce) {
  const std::set<std::string> installed = {"en", "en_US", "en_GB", "de_DE", "fr"};
  auto has = [&](const std::string& language) { return installed.contains(language); };
  struct Case {
    std::vector<std::string> localeNames;
    std::vector<std::string> languages;
  };
  // Encodings and modifiers do not matter, so "en_US.UTF-8" and "en_US" give one entry. A plain
  // language is dropped when a regional form of it was already taken, but {"en", "en_US"} keeps
  // both, as "en" came first. For de_AT nothing is found, because de_DE is no substitute and plain
  // "de" is not installed; fr_FR falls back to "fr" through the later name in the list.
  const std::vector<Case> cases = {
      {{"en_US.UTF-8", "en_US", "en.UTF-8", "en", "C"}, {"en_US"}},
      {{"de_DE.UTF-8@euro", "de_DE@euro", "de_DE", "de", "C"}, {"de_DE"}},
      {{"en_GB", "en", "de_AT", "de", "fr_FR", "fr", "C"}, {"en_GB", "fr"}},
      {{"en", "en_US"}, {"en", "en_US"}},
      {{"pt_BR.UTF-8", "pt_BR", "pt", "C"}, {}},
      {{"C", "POSIX"}, {}},
      {{}, {}},
  };
  for (const auto& c : cases)
    EXPECT_EQ(spellingLanguages(c.localeNames, has), c.languages)
        << testing::PrintToString(c.localeNames);
}

}  // namespace
}  // namespace dovra::platform
