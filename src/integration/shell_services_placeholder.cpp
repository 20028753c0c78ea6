/*
 * Builds services that carry nothing but a name: named() leaves the other fields at their
 * defaults, so nothing here needs an App or any order of calls.
 */
#include "integration/shell_services.h"

namespace dovra {
namespace {

Service named(const char* name) {
  Service service;
  service.name = name;
  return service;
}

}  // namespace

Service makePathService() { return named("path"); }
Service makeWindowService() { return named("window"); }
Service makeWebviewService() { return named("webview"); }
Service makeAppService() { return named("app"); }
Service makeResourcesService() { return named("resources"); }
Service makeImageService() { return named("image"); }
Service makeMenuService() { return named("menu"); }

}  // namespace dovra
