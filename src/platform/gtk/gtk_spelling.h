// Spell checking of text typed into the page, in the user's languages that have a dictionary
// installed (found through Enchant, which WebKit checks with); suggestions come in the
// context menu. No such language: no checking.
//
// The dictionaries are loaded when the user first types, not at start: the first key press
// a web view gets turns checking on before WebKit sends the key to the page, so the first
// word typed is checked like every other. A session in which nothing is typed never loads them
// (from about 1 MiB for a memory-mapped aspell dictionary to 5 MiB and more of heap for a hunspell
// one), and the start-up does not wait for Enchant's look-ups.
#pragma once

#include <gtk/gtk.h>
#include <webkit2/webkit2.h>

namespace dovra::gtk {

class SpellingOnFirstKey {
 public:
  explicit SpellingOnFirstKey(WebKitWebContext* context) : context_(context) {}
  SpellingOnFirstKey(const SpellingOnFirstKey&) = delete;
  SpellingOnFirstKey& operator=(const SpellingOnFirstKey&) = delete;

  // Watches `view`'s key presses; the first one of any watched view turns checking on.
  // Every watched view must be gone before this is.
  void watch(WebKitWebView* view);

 private:
  static gboolean onKeyPress(GtkWidget*, GdkEvent*, gpointer self);

  WebKitWebContext* context_;  // outlives this
  bool enabled_ = false;
};

}  // namespace dovra::gtk
