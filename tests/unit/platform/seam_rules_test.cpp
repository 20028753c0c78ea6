// The rules every backend shares: which responses are downloaded.
#include <gtest/gtest.h>

#include "platform/download_response.h"

namespace dovra::platform {
namespace {

TEST(DownloadResponse, WhatTheViewCannotShowOrAnAttachmentIsDownloaded) {
  struct Case {
    bool viewCanShow;
    std::optional<std::string_view> disposition;
    bool download;
  };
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

}  // namespace
}  // namespace dovra::platform
