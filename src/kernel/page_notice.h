// A notice for one document's own bridge script (platform::BridgeDelivery::Notice): one
// letter that says what it is, then its text. The page's transport (transport.js) reads the
// same letters.
#pragma once

#include <string>
#include <string_view>

namespace dovra {

enum class PageNotice : char {
  Event = 'e',    // an event for the document's listeners
  Listen = 'l',   // a listener to record in the document's listener table
  Channel = 'c',  // a message of one of the document's channels
};

inline std::string pageNotice(PageNotice kind, std::string_view text) {
  std::string notice(1, static_cast<char>(kind));
  notice += text;
  return notice;
}

}  // namespace dovra
