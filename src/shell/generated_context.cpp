#include "shell/generated_context.h"

#include "shell/default_icon.h"

namespace dovra {

Result<GeneratedContext> buildGeneratedContext() {
  auto settings = buildShellSettings();
  if (!settings) return fail(settings.error());
  GeneratedContext context;
  context.permissions = buildPermissionTables(settings->frontEndUrl);
  context.settings = std::move(settings).value();
  context.defaultWindowIcon = defaultWindowIcon();
  context.embeddedFiles = {};  // nothing is served to pages from inside the program
  return context;
}

}  // namespace dovra
