// Preparing parser input: UTF-8 repair, trimming, and removal of tabs and newlines.
#pragma once

#include <string>
#include <string_view>

namespace dovra::url::detail {

// True when `input` is well-formed UTF-8.
bool isValidUtf8(std::string_view input);

// Appends `input` decoded as UTF-8 and re-encoded, each maximal invalid subsequence replaced
// by U+FFFD (EF BF BD), as the Encoding Standard's UTF-8 decoder does.
void appendRepairedUtf8(std::string& out, std::string_view input);

// Returns the input the basic URL parser works on: valid UTF-8, with leading and trailing C0
// controls and spaces removed when `trim` is set, and with every tab and newline removed.
// The result points into `input` when nothing had to change, otherwise into `storage`.
std::string_view prepareInput(std::string_view input, std::string& storage, bool trim);

}  // namespace dovra::url::detail
