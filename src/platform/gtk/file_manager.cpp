#include "platform/gtk/file_manager.h"

#include <gio/gio.h>

#include <functional>
#include <memory>
#include <utility>

#include "platform/gtk/main_loop_invoke.h"

namespace dovra::gtk {

Status showItemsInFileManager(const std::vector<std::string>& paths) {
  std::vector<std::string> uris;
  uris.reserve(paths.size());
  for (const auto& path : paths) {
    GError* error = nullptr;
    gchar* uri = g_filename_to_uri(path.c_str(), nullptr, &error);
    if (!uri) {
      std::string message = error->message;
      g_error_free(error);
      return fail(message);
    }
    uris.emplace_back(uri);
    g_free(uri);
  }
  invokeOnMainLoop([uris = std::move(uris)] {
    auto* request = new std::vector<std::string>(uris);
    g_bus_get(
        G_BUS_TYPE_SESSION, nullptr,
        [](GObject*, GAsyncResult* result, gpointer data) {
          std::unique_ptr<std::vector<std::string>> items(
              static_cast<std::vector<std::string>*>(data));
          GDBusConnection* connection = g_bus_get_finish(result, nullptr);
          if (!connection) return;
          GVariantBuilder list;
          g_variant_builder_init(&list, G_VARIANT_TYPE("as"));
          for (const auto& uri : *items) g_variant_builder_add(&list, "s", uri.c_str());
          // The answer is not awaited: the request has been made.
          g_dbus_connection_call(connection, "org.freedesktop.FileManager1",
                                 "/org/freedesktop/FileManager1", "org.freedesktop.FileManager1",
                                 "ShowItems", g_variant_new("(ass)", &list, ""), nullptr,
                                 G_DBUS_CALL_FLAGS_NONE, -1, nullptr, nullptr, nullptr);
          g_object_unref(connection);
        },
        request);
  });
  return {};
}

}  // namespace dovra::gtk
