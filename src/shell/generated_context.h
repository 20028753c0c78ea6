// Everything that is compiled in: the settings, the permission tables, the default
// window icon and the (empty) table of embedded files. Built once at start-up on a
// thread of its own.
#pragma once

#include <vector>

#include "permissions/permission_tables.h"
#include "shell/settings.h"

namespace dovra {

struct GeneratedContext {
  ShellSettings settings;
  PermissionTables permissions;
  WindowIcon defaultWindowIcon{};
  std::vector<EmbeddedFile> embeddedFiles;
};

// Builds the compiled-in context. Fails only on a build defect (a compiled-in value
// that does not parse).
Result<GeneratedContext> buildGeneratedContext();

}  // namespace dovra
