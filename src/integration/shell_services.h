// Placeholder until the shell's own services are committed: each is registered by name
// without commands.
#pragma once

#include "shell/service.h"

namespace dovra {

Service makePathService();
Service makeWindowService();
Service makeWebviewService();
Service makeAppService();
Service makeResourcesService();
Service makeImageService();
Service makeMenuService();

}  // namespace dovra
