/*
 * Turns GTK's drag signals on one widget into Entered, Over, Dropped and Left events for a
 * listener. The motion and drop handlers ask the source for its URI list; the answer comes to
 * onDataReceived, where the queued purpose decides which event it belongs to. A leave is held back
 * for an idle callback, which a following motion or drop cancels. The flag inside_ marks a drag
 * over the widget, and entered_ that the listener has been told of it.
 */
#include "platform/gtk/drag_capture.h"

#include <glib.h>

#include "platform/gtk/drop_uri_list.h"

namespace dovra::gtk {
namespace {

GtkTargetList* fileTargets() {
  static const GtkTargetEntry kUriList = {const_cast<gchar*>("text/uri-list"), 0, 0};
  return gtk_target_list_new(&kUriList, 1);
}

// Data of another type, or an answer with no content, gives an empty list, so the event it belongs
// to can still be reported, just without paths.
std::vector<std::string> filePaths(GtkSelectionData* data) {
  if (gtk_selection_data_get_data_type(data) != gdk_atom_intern_static_string("text/uri-list"))
    return {};
  gint length = 0;
  const guchar* bytes = gtk_selection_data_get_data_with_length(data, &length);
  if (!bytes || length <= 0) return {};
  return filePathsFromUriList(
      std::string_view(reinterpret_cast<const char*>(bytes), static_cast<size_t>(length)));
}

}  // namespace

DragCapture::DragCapture(GtkWidget* area, GtkWidget* inner, Listener listener)
    : area_(area), listener_(std::move(listener)) {
  if (inner) gtk_drag_dest_unset(inner);
  // No default behaviour: this class answers the source itself.
  gtk_drag_dest_set(area_, GtkDestDefaults(0), nullptr, 0,
                    GdkDragAction(GDK_ACTION_COPY | GDK_ACTION_MOVE | GDK_ACTION_LINK));
  GtkTargetList* targets = fileTargets();
  gtk_drag_dest_set_target_list(area_, targets);
  gtk_target_list_unref(targets);
  handlers_ = {
      g_signal_connect(area_, "drag-motion", G_CALLBACK(onMotion), this),
      g_signal_connect(area_, "drag-leave", G_CALLBACK(onLeave), this),
      g_signal_connect(area_, "drag-drop", G_CALLBACK(onDrop), this),
      g_signal_connect(area_, "drag-data-received", G_CALLBACK(onDataReceived), this),
  };
  // Clears area_ if the widget goes first, so that the destructor does not touch it.
  g_object_add_weak_pointer(G_OBJECT(area_), reinterpret_cast<gpointer*>(&area_));
}

DragCapture::~DragCapture() {
  if (leaveIdle_ != 0) g_source_remove(leaveIdle_);
  if (area_) {
    for (gulong handler : handlers_) g_signal_handler_disconnect(area_, handler);
    g_object_remove_weak_pointer(G_OBJECT(area_), reinterpret_cast<gpointer*>(&area_));
  }
}

void DragCapture::emit(platform::DragStage stage, std::vector<std::string> paths) {
  if (listener_) listener_(platform::DragEvent{stage, std::move(paths), x_, y_});
}

void DragCapture::reset() {
  inside_ = false;
  entered_ = false;
}

bool DragCapture::requestPaths(GdkDragContext* context, guint time, Purpose purpose) {
  GdkAtom target = gtk_drag_dest_find_target(area_, context, nullptr);
  if (target == GDK_NONE) return false;
  // Queued before the request is made, so that onDataReceived finds the purpose even if the answer
  // is delivered during the call.
  pendingData_.push_back(purpose);
  gtk_drag_get_data(area_, context, target, time);
  return true;
}

gboolean DragCapture::onMotion(GtkWidget*, GdkDragContext* context, gint x, gint y, guint time,
                               gpointer data) {
  auto* self = static_cast<DragCapture*>(data);
  // Kept even while the paths are awaited: a drag that comes in at (10, 10) and is at (40, 12)
  // when they arrive is reported as Entered at (40, 12), with no Over before it.
  self->x_ = x;
  self->y_ = y;
  if (self->leaveIdle_ != 0) {  // left and came back within one loop turn: still the same drag
    g_source_remove(self->leaveIdle_);
    self->leaveIdle_ = 0;
  }
  if (!self->inside_) {
    self->inside_ = true;
    // "entered" carries the paths, so it waits for the source's data when there is any.
    if (!self->requestPaths(context, time, Purpose::Enter)) {
      self->entered_ = true;
      self->emit(platform::DragStage::Entered);
    }
  } else if (self->entered_) {
    self->emit(platform::DragStage::Over);
  }
  gdk_drag_status(context, GDK_ACTION_COPY, time);
  return TRUE;
}

// GTK sends "leave" just before "drop" too; wait one loop turn to see which it was.
void DragCapture::onLeave(GtkWidget*, GdkDragContext*, guint, gpointer data) {
  auto* self = static_cast<DragCapture*>(data);
  if (self->leaveIdle_ == 0) self->leaveIdle_ = g_idle_add(onLeaveIdle, self);
}

gboolean DragCapture::onLeaveIdle(gpointer data) {
  auto* self = static_cast<DragCapture*>(data);
  self->leaveIdle_ = 0;
  if (self->inside_) {
    // Read before reset() clears it: a drag that left before its paths came was not reported as
    // Entered, so it gets no Left either.
    bool reported = self->entered_;
    self->reset();
    if (reported) self->emit(platform::DragStage::Left);
  }
  return G_SOURCE_REMOVE;
}

gboolean DragCapture::onDrop(GtkWidget*, GdkDragContext* context, gint x, gint y, guint time,
                             gpointer data) {
  auto* self = static_cast<DragCapture*>(data);
  // The leave that came before this drop is still pending; if it ran, it would reset the drag and
  // report Left.
  if (self->leaveIdle_ != 0) {
    g_source_remove(self->leaveIdle_);
    self->leaveIdle_ = 0;
  }
  self->x_ = x;
  self->y_ = y;
  if (!self->requestPaths(context, time, Purpose::Drop)) {
    self->emit(platform::DragStage::Dropped);
    self->reset();
    gtk_drag_finish(context, TRUE, FALSE, time);
  }
  return TRUE;
}

void DragCapture::onDataReceived(GtkWidget*, GdkDragContext* context, gint, gint,
                                 GtkSelectionData* selection, guint, guint time, gpointer data) {
  auto* self = static_cast<DragCapture*>(data);
  if (self->pendingData_.empty()) return;
  Purpose purpose = self->pendingData_.front();
  // Answers are matched to requests by order, so the entry is taken off even when the answer is
  // then ignored, as for a drag that has already left.
  self->pendingData_.pop_front();
  auto paths = filePaths(selection);
  if (purpose == Purpose::Enter) {
    if (self->inside_ && !self->entered_) {
      self->entered_ = true;
      self->emit(platform::DragStage::Entered, std::move(paths));
    }
    return;
  }
  self->emit(platform::DragStage::Dropped, std::move(paths));
  self->reset();
  // The FALSE means the source is not asked to delete its data, though a move is among the
  // accepted actions.
  gtk_drag_finish(context, TRUE, FALSE, time);
}

}  // namespace dovra::gtk
