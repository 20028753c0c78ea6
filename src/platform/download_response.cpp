/*
 * Decides whether a response is saved or shown, asking first what the view can show and then what
 * the leading token of the header says.
 */
#include "platform/download_response.h"

#include <algorithm>
#include <cctype>

namespace dovra::platform {
namespace {

bool isSpaceOrTab(char c) { return c == ' ' || c == '\t'; }

}  // namespace

bool isDownloadResponse(bool viewCanShow, std::optional<std::string_view> contentDisposition) {
  if (!viewCanShow) return true;
  if (!contentDisposition) return false;
  // The disposition type is the token before the first parameter.
  std::string_view type = contentDisposition->substr(0, contentDisposition->find(';'));
  while (!type.empty() && isSpaceOrTab(type.front())) type.remove_prefix(1);
  while (!type.empty() && isSpaceOrTab(type.back())) type.remove_suffix(1);
  // Must stay lower case, since only the header's characters are lowered. "Attachment ;
  // filename=x" is cut to "Attachment ", trimmed and matches; "attachments" fails on length.
  constexpr std::string_view kAttachment = "attachment";
  return std::ranges::equal(type, kAttachment, [](char a, char b) {
    return std::tolower(static_cast<unsigned char>(a)) == b;
  });
}

}  // namespace dovra::platform
