#include "kernel/compiled_context.h"

#include "kernel/default_icon.h"

namespace dovra {

Result<CompiledContext> buildCompiledContext() {
  auto settings = buildShellSettings();
  if (!settings) return fail(settings.error());
  CompiledContext context;
  context.permissions = buildPermissionTables(settings->frontEndUrl);
  context.settings = std::move(settings).value();
  context.defaultWindowIcon = defaultWindowIcon();
  context.embeddedFiles = {};  // nothing is served to pages from inside the program
  return context;
}

}  // namespace dovra
