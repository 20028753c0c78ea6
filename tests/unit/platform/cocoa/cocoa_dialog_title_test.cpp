/*
 * Checks the title given to a page's dialog, which names the frame that opened it only when that
 * frame is embedded and of another origin. Origins are compared by scheme, host and effective
 * port; a frame without a host gets a generic title.
 */
#include <gtest/gtest.h>

#include "platform/cocoa/cocoa_dialog_title.h"

namespace dovra::platform::cocoa {
namespace {

TEST(CocoaDialogTitle, NamesOnlyFramesFromAnotherOrigin) {
  // Port 0 stands for the scheme's default, so this page equals one written with 443 but not one
  // with 80 or 8443.
  const DialogOrigin page{"https", "app.example.com", 0};
  struct Case {
    const char* what;
    bool fromMainFrame;
    DialogOrigin frame;
    // Empty when the dialog needs no attribution.
    const char* title;
  };
  const Case cases[] = {
      {"the page itself", true, page, ""},
      {"the main frame, whatever its origin", true, {"https", "other.test", 0}, ""},
      {"a frame of the page's origin", false, page, ""},
      {"case of scheme and host", false, {"HTTPS", "App.Example.COM", 0}, ""},
      {"default port written out", false, {"https", "app.example.com", 443}, ""},
      {"another host", false, {"https", "ads.example.net", 0}, "The page at ads.example.net says:"},
      {"a subdomain",
       false,
       {"https", "evil.app.example.com", 0},
       "The page at evil.app.example.com says:"},
      {"another scheme",
       false,
       {"http", "app.example.com", 0},
       "The page at app.example.com says:"},
      {"another port",
       false,
       {"https", "app.example.com", 8443},
       "The page at app.example.com says:"},
      {"http's default port is not https's",
       false,
       {"https", "app.example.com", 80},
       "The page at app.example.com says:"},
      {"an opaque origin", false, {"", "", 0}, "An embedded page says:"},
      {"a data: frame", false, {"data", "", 0}, "An embedded page says:"},
  };
  for (const auto& c : cases)
    EXPECT_EQ(pageDialogTitle(c.fromMainFrame, c.frame, page), c.title) << c.what;
}

// Even identical origins count as different when the host is empty, so a file: frame in a file:
// page is still announced. The main frame is exempt, as it is the page itself.
TEST(CocoaDialogTitle, APageWithoutHostSharesItsOriginWithNoFrame) {
  const DialogOrigin page{"file", "", 0};
  EXPECT_EQ(pageDialogTitle(false, {"file", "", 0}, page), "An embedded page says:");
  EXPECT_EQ(pageDialogTitle(false, {"https", "cdn.test", 0}, page), "The page at cdn.test says:");
  EXPECT_EQ(pageDialogTitle(true, {"file", "", 0}, page), "");
}

// A scheme without a known default port compares the numbers as given: for "custom", 0 equals 0
// but 1 differs from it.
TEST(CocoaDialogTitle, PortsCountForTheSecureAndPlainWebSocketSchemesAlike) {
  EXPECT_EQ(pageDialogTitle(false, {"wss", "h.test", 443}, {"wss", "h.test", 0}), "");
  EXPECT_EQ(pageDialogTitle(false, {"ws", "h.test", 80}, {"ws", "h.test", 0}), "");
  EXPECT_EQ(pageDialogTitle(false, {"custom", "h.test", 0}, {"custom", "h.test", 0}), "");
  EXPECT_EQ(pageDialogTitle(false, {"custom", "h.test", 1}, {"custom", "h.test", 0}),
            "The page at h.test says:");
}

}  // namespace
}  // namespace dovra::platform::cocoa
