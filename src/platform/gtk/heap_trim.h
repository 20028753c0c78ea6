// Gives the C heap's free memory back to the system a while after a burst of work.
//
// glibc's malloc keeps what is freed for later allocations: in the arena of every thread
// that allocated, and on the main heap up to a threshold that grows with the largest block
// freed so far. What the UI process's start-up and a page's first load leave free (the
// compiled-in context built on its own thread, the window, WebKit's side of the load) is
// not asked for again; malloc_trim(0) hands every free page of every arena back. The pages
// stay mapped: a later allocation gets them back zeroed, as from a fresh mapping. One trim
// takes about a millisecond and runs on the main loop once the work has been quiet for a
// while, never during it.
#pragma once

#include <glib.h>

namespace dovra::gtk {

class QuietHeapTrim {
 public:
  explicit QuietHeapTrim(guint quietSeconds) : quietSeconds_(quietSeconds) {}
  ~QuietHeapTrim();
  QuietHeapTrim(const QuietHeapTrim&) = delete;
  QuietHeapTrim& operator=(const QuietHeapTrim&) = delete;

  // Work was just done: trims once `quietSeconds` pass without another call (main thread).
  void workDone();

 private:
  static gboolean onQuiet(gpointer self);

  guint quietSeconds_;
  guint source_ = 0;
};

}  // namespace dovra::gtk
