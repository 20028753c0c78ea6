/*
 * Converts the paths to URIs on the calling thread, then has the main thread get the session bus
 * and send ShowItems. One path that cannot be converted fails the whole call before anything is
 * queued, while a failure to reach the bus is not reported to the caller.
 */
#include "platform/gtk/file_manager.h"

#include <gio/gio.h>

#include <functional>
#include <memory>
#include <utility>

#include "platform/gtk/glib_ptr.h"
#include "platform/gtk/gobject_ref.h"

namespace dovra::gtk {

Status showItemsInFileManager(MainThreadQueue& mainThread, const std::vector<std::string>& paths) {
  std::vector<std::string> uris;
  uris.reserve(paths.size());
  for (const auto& path : paths) {
    GErrorPtr error;
    GCharPtr uri(g_filename_to_uri(path.c_str(), nullptr, GErrorOut(error)));
    if (!uri) return fail(error->message);
    uris.emplace_back(uri.get());
  }
  mainThread.runOnMain([uris = std::move(uris)] {
    // The bus callback runs after this lambda has returned, so it is given its own heap copy,
    // which the unique_ptr there frees on either way out.
    auto* request = new std::vector<std::string>(uris);
    g_bus_get(
        G_BUS_TYPE_SESSION, nullptr,
        [](GObject*, GAsyncResult* result, gpointer data) {
          std::unique_ptr<std::vector<std::string>> items(
              static_cast<std::vector<std::string>*>(data));
          auto connection = GObjectRef<GDBusConnection>::adopt(g_bus_get_finish(result, nullptr));
          if (!connection) return;
          GVariantBuilder list;
          // The type is given up front, so an empty list still makes a valid array.
          g_variant_builder_init(&list, G_VARIANT_TYPE("as"));
          for (const auto& uri : *items) g_variant_builder_add(&list, "s", uri.c_str());
          // The answer is not awaited: the request has been made.
          g_dbus_connection_call(connection.get(), "org.freedesktop.FileManager1",
                                 "/org/freedesktop/FileManager1", "org.freedesktop.FileManager1",
                                 "ShowItems", g_variant_new("(ass)", &list, ""), nullptr,
                                 G_DBUS_CALL_FLAGS_NONE, -1, nullptr, nullptr, nullptr);
        },
        request);
  });
  return {};
}

}  // namespace dovra::gtk
