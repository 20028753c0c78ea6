// Spell checking of text typed into the page, in the user's languages that have a dictionary
// installed (found through Enchant, which WebKit checks with); suggestions come in the
// context menu. No such language: no checking.
#pragma once

#include <webkit2/webkit2.h>

namespace dovra::gtk {

void enableSpellChecking(WebKitWebContext* context);

}  // namespace dovra::gtk
