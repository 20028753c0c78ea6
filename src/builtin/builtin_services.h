// The shell's own services, registered after the program's services: "path", "window",
// "webview", "app", "resources", "image" and "menu" ("event" is made by events.h).
// Commands granted to pages that a service does not implement are answered by the
// bridge with "Command <command> not found".
#pragma once

#include "kernel/service.h"

namespace dovra {

// Path helpers (basename, dirname, extname, is_absolute, join, normalize, resolve,
// resolve_directory) and the page's path constants.
Service makePathService();
// Window queries and actions for the window named by `label` (the calling one when
// absent), the attention request and the maximize toggle; the drag-region script.
Service makeWindowService();
// Web-view queries; the print override script.
Service makeWebviewService();
// Application information: name, version, identifier, shell version, bundle type.
Service makeAppService();
Service makeResourcesService();
Service makeImageService();
Service makeMenuService();

}  // namespace dovra
