// A bound on how deeply JSON text may nest arrays and objects.
//
// Parsing is iterative, but copying, comparing and writing a parsed value recurse once per
// level, so a value from outside must be refused before it is parsed when it nests deeper
// than the stack can take on every thread it may reach (worker threads on macOS have
// 512 KiB).
#pragma once

#include <cstddef>
#include <string_view>

namespace dovra::json_nesting {

// The deepest nesting of arrays and objects a value from outside may have; `{}` and
// `[1]` are one level, `{"a":[1]}` two. Real arguments stay within a few dozen.
inline constexpr std::size_t kMaxDepth = 256;

// Whether `text` opens more than `limit` arrays or objects inside one another. Brackets
// inside strings do not count; text that is not JSON is judged only by its brackets (the
// parser refuses it afterwards).
bool nestsDeeperThan(std::string_view text, std::size_t limit = kMaxDepth);

}  // namespace dovra::json_nesting
