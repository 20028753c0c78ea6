#include "kernel/compiled_context.h"

#include "kernel/default_icon.h"

namespace dovra {

Result<CompiledContext> buildCompiledContext() {
  return buildShellSettings().transform([](ShellSettings&& settings) {
    CompiledContext context;
    context.permissions = buildPermissionTables(settings.frontEndUrl);
    context.settings = std::move(settings);
    context.defaultWindowIcon = defaultWindowIcon();
    context.embeddedFiles = {};  // nothing is served to pages from inside the program
    return context;
  });
}

}  // namespace dovra
