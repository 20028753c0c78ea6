// Everything that is compiled in: the settings, the permission tables, the default
// window icon and the (empty) table of embedded files. Built once at start-up on a
// thread of its own.
#pragma once

#include <vector>

#include "kernel/settings.h"
#include "permissions/permission_tables.h"

namespace dovra {

struct CompiledContext {
  ShellSettings settings;
  PermissionTables permissions;
  WindowIcon defaultWindowIcon{};
  std::vector<EmbeddedFile> embeddedFiles;
};

// Builds the compiled-in context. Fails only on a build defect (a compiled-in value
// that does not parse).
Result<CompiledContext> buildCompiledContext();

}  // namespace dovra
