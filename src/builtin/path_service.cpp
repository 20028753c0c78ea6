/*
 * Connects the page's path commands to the helpers in dovra::paths. Commands with one required
 * argument are built by withArg; those that need an optional argument or the application's state
 * are written out as functions. Either way an argument that cannot be read rejects the call with
 * its own error before any path is worked out.
 */
#include <vector>

#include "builtin/app_paths.h"
#include "builtin/builtin_services.h"
#include "kernel/app.h"
#include "page_scripts.h"

namespace dovra {
namespace {

// A command that reads the argument `key` as T and answers with `compute(value)`.
template <typename T, typename F>
Command withArg(std::string key, F compute) {
  // Key and function are captured by value, since the command runs long after withArg has
  // returned.
  return mainCommand([key, compute](Invocation& invocation) {
    // `compute` runs only when the argument was read; otherwise and_then passes the argument's
    // error on to settle.
    settle(invocation, invocation.arg<T>(key).and_then([&](const T& value) {
      return Result<nlohmann::json>(compute(value, invocation));
    }));
  });
}

template <typename T>
Result<nlohmann::json> toJson(Result<T> result) {
  // Only a success is converted to JSON; an error passes through unchanged.
  return std::move(result).transform([](T&& value) { return nlohmann::json(std::move(value)); });
}

void resolveDirectory(Invocation& invocation) {
  auto directory = invocation.arg<uint16_t>("directory");
  if (!directory) return invocation.reject(directory.error());
  auto path = invocation.arg<std::optional<std::string>>("path");
  // Two layers: the Result says whether the argument could be read, the optional inside it whether
  // the page gave one.
  if (!path) return invocation.reject(path.error());
  auto user = userDirectories();
  if (!user) return invocation.reject("unknown path");
  auto base = paths::baseDirectory(*directory, *user, invocation.app().settings().identifier);
  if (!base) return invocation.reject(base.error());
  // Without a path the base goes out exactly as baseDirectory gave it; with one, the result is
  // also normalized.
  if (!*path || (*path)->empty()) return invocation.resolve(*base);
  invocation.resolve(paths::resolve(*base, {**path}));
}

void basename(Invocation& invocation) {
  auto path = invocation.arg<std::string>("path");
  if (!path) return invocation.reject(path.error());
  auto ext = invocation.arg<std::optional<std::string>>("ext");
  if (!ext) return invocation.reject(ext.error());
  // The helper takes a view of `ext`, so the argument has to stay alive until the name is
  // computed.
  settle(invocation, toJson(paths::basename(*path, *ext)));
}

void resolve(Invocation& invocation) {
  auto parts = invocation.arg<std::vector<std::string>>("paths");
  if (!parts) return invocation.reject(parts.error());
  // The state lookup gives null when no ProcessEnvironment is held, and "/" then stands in for the
  // working directory.
  auto* environment = invocation.app().state().find<ProcessEnvironment>();
  std::string base = environment ? environment->workingDirectory : std::string("/");
  // An empty working directory is replaced too. Otherwise an empty `paths` list would resolve to
  // "." instead of "/".
  invocation.resolve(paths::resolve(base.empty() ? "/" : base, *parts));
}

}  // namespace

Service makePathService() {
  using Strings = std::vector<std::string>;
  Service service;
  service.name = "path";
  service.pageScript = PageScript{std::string(scripts::path_constants), true};
  // Inside this function `resolve` and `basename` name the handlers above, not the helpers of the
  // same names in dovra::paths.
  service.commands = {
      {"resolve_directory", mainCommand(resolveDirectory)},
      {"resolve", mainCommand(resolve)},
      {"normalize", withArg<std::string>("path",
                                         [](const std::string& path, Invocation&) {
                                           return Result<nlohmann::json>(paths::normalize(path));
                                         })},
      {"join", withArg<Strings>("paths",
                                [](const Strings& parts, Invocation&) {
                                  return Result<nlohmann::json>(paths::join(parts));
                                })},
      {"dirname",
       withArg<std::string>("path", [](const std::string& path,
                                       Invocation&) { return toJson(paths::dirname(path)); })},
      {"extname",
       withArg<std::string>("path", [](const std::string& path,
                                       Invocation&) { return toJson(paths::extname(path)); })},
      {"basename", mainCommand(basename)},
      {"is_absolute", withArg<std::string>("path",
                                           [](const std::string& path, Invocation&) {
                                             return Result<nlohmann::json>(paths::isAbsolute(path));
                                           })},
  };
  return service;
}

}  // namespace dovra
