// Takes every drag over a widget away from whatever is inside it (the web view) and
// reports it as entered (paths, position), over (position), dropped (paths, position)
// and left. The web view underneath never sees these drags.
#pragma once

#include <gtk/gtk.h>

#include <deque>
#include <functional>

#include "platform/platform.h"

namespace dovra::gtk {

class DragCapture {
 public:
  using Listener = std::function<void(const platform::DragEvent&)>;

  // `area` becomes the drag destination; `inner` (inside it) stops being one.
  DragCapture(GtkWidget* area, GtkWidget* inner, Listener listener);
  ~DragCapture();
  DragCapture(const DragCapture&) = delete;
  DragCapture& operator=(const DragCapture&) = delete;

 private:
  enum class Purpose { Enter, Drop };

  static gboolean onMotion(GtkWidget*, GdkDragContext*, gint x, gint y, guint time, gpointer self);
  static void onLeave(GtkWidget*, GdkDragContext*, guint time, gpointer self);
  static gboolean onDrop(GtkWidget*, GdkDragContext*, gint x, gint y, guint time, gpointer self);
  static void onDataReceived(GtkWidget*, GdkDragContext*, gint x, gint y, GtkSelectionData*,
                             guint info, guint time, gpointer self);
  static gboolean onLeaveIdle(gpointer self);

  // Asks the source for its file list; false when it offers none.
  bool requestPaths(GdkDragContext* context, guint time, Purpose purpose);
  void emit(platform::DragStage stage, std::vector<std::string> paths = {});
  void reset();

  GtkWidget* area_;
  Listener listener_;
  std::deque<Purpose> pendingData_;  // what each outstanding data request is for
  bool inside_ = false;
  bool entered_ = false;  // "entered" was reported for the current drag
  double x_ = 0, y_ = 0;
  guint leaveIdle_ = 0;
  std::vector<gulong> handlers_;
};

}  // namespace dovra::gtk
