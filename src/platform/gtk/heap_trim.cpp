/*
 * Restarts a one-shot timer at each workDone, so a burst of calls ends in one trim.
 */
#include "platform/gtk/heap_trim.h"

#include <malloc.h>

namespace dovra::gtk {

QuietHeapTrim::~QuietHeapTrim() {
  if (source_ != 0) g_source_remove(source_);
}

void QuietHeapTrim::workDone() {
  if (source_ != 0) g_source_remove(source_);
  source_ = g_timeout_add_seconds(quietSeconds_, onQuiet, this);
}

gboolean QuietHeapTrim::onQuiet(gpointer self) {
  // GLib drops this source on return; a stale id would be removed twice.
  static_cast<QuietHeapTrim*>(self)->source_ = 0;
  malloc_trim(0);
  return G_SOURCE_REMOVE;
}

}  // namespace dovra::gtk
