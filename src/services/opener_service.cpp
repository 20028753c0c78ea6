/*
 * Runs the opener's page commands. An open command merges the scopes that apply to its call,
 * decodes its arguments, asks the scope matcher, and then either rejects or hands the URL or path
 * to the stored launchers. The reveal command turns its paths into canonical ones and passes them
 * to the platform. Setup stores the one OpenerState that the open commands require, so it has to
 * run before them.
 */
#include "services/opener_service.h"

#include <filesystem>
#include <system_error>

#include "kernel/app.h"
#include "page_scripts.h"

namespace dovra {
namespace {

constexpr const char* kServiceName = "opener";

OpenerState& stateOf(App& app) { return app.state().require<OpenerState>("the opener's state"); }

// The scope of a call: those of the grants that allowed it, then the service's global one.
OpenerScope scopeOfCall(const Invocation& invocation) {
  OpenerScope scope;
  const auto& tables = invocation.app().permissions();
  auto add = [&scope](const auto& source) {
    // Entries are appended with duplicates kept. A deny entry from one grant also overrides an
    // allow entry from another, because the matcher sees only the merged lists.
    scope.allow.insert(scope.allow.end(), source.allow.begin(), source.allow.end());
    scope.deny.insert(scope.deny.end(), source.deny.begin(), source.deny.end());
  };
  for (const auto& id : invocation.grantScopeIds) {
    if (!id) continue;
    auto found = tables.commandScopes.find(*id);
    if (found != tables.commandScopes.end()) add(found->second);
  }
  auto global = tables.globalScopes.find(kServiceName);
  if (global != tables.globalScopes.end()) add(global->second);
  // When no grant and no global scope contributed, both lists are empty, which allows nothing.
  return scope;
}

Status readSettings(OpenerState& state, const nlohmann::json* section) {
  if (!section || section->is_null()) return {};
  if (!section->is_object()) return fail("invalid settings section `opener`: expected an object");
  auto flag = section->find("requireLiteralLeadingDot");
  // An absent or null flag leaves the optional unset, which openPathInScope later reads as true.
  if (flag == section->end() || flag->is_null()) return {};
  if (!flag->is_boolean())
    return fail("invalid settings section `opener`: `requireLiteralLeadingDot` must be a boolean");
  state.requireLiteralLeadingDot = flag->get<bool>();
  return {};
}

}  // namespace

std::string forbiddenUrlText(const std::string& url, const std::optional<std::string>& with) {
  return "Not allowed to open url " + url + (with ? " with " + *with : "");
}

std::string forbiddenPathText(const std::string& path, const std::optional<std::string>& with) {
  return "Not allowed to open path " + path + (with ? " with " + *with : "");
}

void openUrlInScope(Invocation& invocation, const OpenerState& state, const OpenerScope& scope) {
  auto url = invocation.arg<std::string>("url");
  if (!url) return invocation.reject(url.error());
  // Two layers: the Result fails when the argument does not decode, while the optional inside it
  // is empty when no application was named.
  auto with = invocation.arg<std::optional<std::string>>("with");
  if (!with) return invocation.reject(with.error());

  auto allowed = urlAllowed(scope, *url, *with);
  if (!allowed) return invocation.reject(allowed.error());
  // A refusal by the scope is a plain false; the error handled before it means an entry or pattern
  // was malformed.
  if (!*allowed) return invocation.reject(forbiddenUrlText(*url, *with));
  settle(invocation, openExternally(*url, *with, state.launchers));
}

void openPathInScope(Invocation& invocation, const OpenerState& state, const OpenerScope& scope) {
  auto path = invocation.arg<std::string>("path");
  if (!path) return invocation.reject(path.error());
  auto with = invocation.arg<std::optional<std::string>>("with");
  if (!with) return invocation.reject(with.error());

  PathMatchOptions options;
  options.requireLiteralLeadingDot = state.requireLiteralLeadingDot.value_or(true);
  // Built for each call from the identifier, so that variables such as $APPDATA in a pattern name
  // this application's folders.
  options.resolveVariable = standardPathVariables(invocation.app().settings().identifier);
  auto allowed = pathAllowed(scope, *path, *with, options);
  if (!allowed) return invocation.reject(allowed.error());
  if (!*allowed) return invocation.reject(forbiddenPathText(*path, *with));
  settle(invocation, openExternally(*path, *with, state.launchers));
}

void revealItemsInDir(Invocation& invocation) {
  auto paths = invocation.arg<std::vector<std::string>>("paths");
  if (!paths) return invocation.reject(paths.error());
  std::vector<std::string> canonical;
  canonical.reserve(paths->size());
  for (const auto& path : *paths) {
    std::error_code error;
    // canonical needs the path to exist; with the error_code overload a missing file becomes a
    // rejection here instead of a filesystem exception. One bad path ends the call before anything
    // is revealed.
    auto resolved = std::filesystem::canonical(path, error);
    if (error) return invocation.reject(error.message());
    canonical.push_back(resolved.string());
  }
  settle(invocation, invocation.app().platform().revealInFileManager(canonical));
}

Service makeOpenerService(bool interceptLinks) {
  Service service;
  service.name = kServiceName;
  if (interceptLinks) service.pageScript = PageScript{std::string(scripts::link_click), true};
  service.setup = [](App& app, const nlohmann::json* section) -> Status {
    OpenerState state;
    // The state is stored only once the settings have been read, so a bad section fails setup and
    // leaves no OpenerState behind.
    if (auto read = readSettings(state, section); !read) return read;
    app.state().emplace<OpenerState>(std::move(state));
    return {};
  };
  service.commands.emplace("open_url", workerCommand([](Invocation& invocation) {
                             openUrlInScope(invocation, stateOf(invocation.app()),
                                            scopeOfCall(invocation));
                           }));
  service.commands.emplace("open_path", workerCommand([](Invocation& invocation) {
                             openPathInScope(invocation, stateOf(invocation.app()),
                                             scopeOfCall(invocation));
                           }));
  service.commands.emplace("reveal_item_in_dir", workerCommand(revealItemsInDir));
  return service;
}

}  // namespace dovra
