/*
 * Decides whether a dialog is headed by its frame's host, by comparing the frame's origin with the
 * page's. The comparison fills in a scheme's default port first, so https with port 0 matches
 * https with port 443.
 */
#include "platform/cocoa/cocoa_dialog_title.h"

#include <algorithm>
#include <cctype>
#include <string_view>

namespace dovra::platform::cocoa {
namespace {

bool equalIgnoringCase(std::string_view a, std::string_view b) {
  return std::ranges::equal(a, b, [](char x, char y) {
    // tolower is undefined for negative values, which a plain char can hold for bytes above 0x7F,
    // hence the casts.
    return std::tolower(static_cast<unsigned char>(x)) ==
           std::tolower(static_cast<unsigned char>(y));
  });
}

int effectivePort(const DialogOrigin& origin) {
  if (origin.port != 0) return origin.port;
  if (equalIgnoringCase(origin.scheme, "https") || equalIgnoringCase(origin.scheme, "wss"))
    return 443;
  if (equalIgnoringCase(origin.scheme, "http") || equalIgnoringCase(origin.scheme, "ws")) return 80;
  // Other schemes have no known default, so 0 then equals only another 0.
  return 0;
}

bool sameOrigin(const DialogOrigin& a, const DialogOrigin& b) {
  // An origin without a host is opaque: equal to no other.
  if (a.host.empty() || b.host.empty()) return false;
  return equalIgnoringCase(a.scheme, b.scheme) && equalIgnoringCase(a.host, b.host) &&
         effectivePort(a) == effectivePort(b);
}

}  // namespace

std::string pageDialogTitle(bool fromMainFrame, const DialogOrigin& frame,
                            const DialogOrigin& page) {
  if (fromMainFrame || sameOrigin(frame, page)) return {};
  // Must precede the line that inserts the host, or the title would have a gap.
  if (frame.host.empty()) return "An embedded page says:";
  return "The page at " + frame.host + " says:";
}

}  // namespace dovra::platform::cocoa
