// Installs a window's document-start scripts as few user scripts as their order allows.
//
// Every user script costs each new document a parse and a run of its own; a dozen small
// ones cost a page a few milliseconds more than one script of the same text before its own
// first script can run. Joined, each part still runs in its place in the order and on its
// own: a part that throws is reported as the page's uncaught errors are (an unhandled
// rejection), and the parts after it still run. A part must not rely on being a script of
// its own: no top-level directive ("use strict" belongs inside its function) and no
// top-level `let`, `const` or `class` another part could clash with.
#pragma once

#include <vector>

#include "platform/platform.h"

namespace dovra::platform {

// Runs of neighbouring scripts for the same world and frames become one script each;
// anything else (and the order) is kept.
std::vector<UserScript> joinUserScripts(std::vector<UserScript> scripts);

}  // namespace dovra::platform
