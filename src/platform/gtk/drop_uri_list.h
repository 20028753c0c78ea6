// Reading a drop's "text/uri-list" data into local file paths, without GLib: the list is
// the sender's text, so this is kept apart from the toolkit code to be tested on its own.
#pragma once

#include <optional>
#include <string>
#include <string_view>
#include <vector>

namespace dovra::gtk {

// The local file paths of a "text/uri-list" payload, in list order. The text ends at the
// first zero byte; lines end with CRLF (a bare LF is accepted too); a line starting with
// '#' is a comment; blanks around a URI are ignored. Lines that are not file URIs are
// skipped.
std::vector<std::string> filePathsFromUriList(std::string_view data);

// The path of a `file:` URI: the scheme (any case), an optional authority whose host is
// not checked (senders write their own host name or none), then an absolute path, which
// is percent-decoded. None for another scheme, a URI with a fragment, a relative path, a
// bad escape, or an escape that decodes to a zero byte or to '/'.
std::optional<std::string> filePathFromUri(std::string_view uri);

}  // namespace dovra::gtk
