// Asks the file manager to show files, selected, in their folders
// (org.freedesktop.FileManager1.ShowItems on the session bus).
#pragma once

#include <string>
#include <vector>

#include "platform/gtk/main_thread_queue.h"
#include "support/result.h"

namespace dovra::gtk {

// Callable from any thread; returns as soon as the request is on its way (the answer is
// not awaited): the request is made on `mainThread`. `paths` are absolute; an empty list is
// passed on as an empty selection.
Status showItemsInFileManager(MainThreadQueue& mainThread, const std::vector<std::string>& paths);

}  // namespace dovra::gtk
