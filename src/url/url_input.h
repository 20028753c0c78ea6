// Preparing parser input: UTF-8 repair (support/utf8.h), trimming, and removal of tabs and
// newlines.
#pragma once

#include <string>
#include <string_view>

namespace dovra::url::detail {

// Returns the input the basic URL parser works on: valid UTF-8, with leading and trailing C0
// controls and spaces removed when `trim` is set, and with every tab and newline removed.
// The result points into `input` when nothing had to change, otherwise into `storage`.
std::string_view prepareInput(std::string_view input, std::string& storage, bool trim);

}  // namespace dovra::url::detail
