/*
 * Builds the compiled-in grants and provides the lookups that access checks use.
 * `buildPermissionTables` expands the command lists into named entries, each with one grant per
 * context, and indexes them last. The index holds views and pointers into the map of allowed
 * commands, which is why copying has its own code. `MatchedGrants` likewise stores only addresses
 * of grants, so the tables must outlive it.
 */
#include <cassert>
#include <initializer_list>

#include "permissions/permission_tables.h"

namespace dovra {
namespace {

struct CommandGroup {
  std::string_view service;
  std::initializer_list<std::string_view> commands;
};

// The default command sets of the shell's own services, granted to local pages.
const std::initializer_list<CommandGroup> kStandardServices = {
    {"app",
     {"bundle_type", "identifier", "name", "register_listener", "remove_listener", "shell_version",
      "supports_multiple_windows", "version"}},
    {"event", {"emit", "emit_to", "listen", "unlisten"}},
    {"image", {"from_bytes", "from_path", "new", "rgba", "size"}},
    {"menu",
     {"append",
      "create_default",
      "get",
      "insert",
      "is_checked",
      "is_enabled",
      "items",
      "new",
      "popup",
      "prepend",
      "remove",
      "remove_at",
      "set_accelerator",
      "set_as_app_menu",
      "set_as_help_menu_for_nsapp",
      "set_as_window_menu",
      "set_as_windows_menu_for_nsapp",
      "set_checked",
      "set_enabled",
      "set_icon",
      "set_text",
      "text"}},
    {"path",
     {"basename", "dirname", "extname", "is_absolute", "join", "normalize", "resolve",
      "resolve_directory"}},
    {"resources", {"close"}},
    {"tray",
     {"get_by_id", "new", "remove_by_id", "set_icon", "set_icon_as_template",
      "set_icon_with_as_template", "set_menu", "set_show_menu_on_left_click", "set_temp_dir_path",
      "set_title", "set_tooltip", "set_visible"}},
    {"webview",
     {"get_all_webviews", "internal_toggle_devtools", "webview_position", "webview_size"}},
    {"window",
     {"activity_name",      "available_monitors", "current_monitor", "cursor_position",
      "get_all_windows",    "inner_position",     "inner_size",      "internal_toggle_maximize",
      "is_always_on_top",   "is_closable",        "is_decorated",    "is_enabled",
      "is_focused",         "is_fullscreen",      "is_maximizable",  "is_maximized",
      "is_minimizable",     "is_minimized",       "is_resizable",    "is_visible",
      "monitor_from_point", "outer_position",     "outer_size",      "primary_monitor",
      "scale_factor",       "scene_identifier",   "theme",           "title"}},
};

// Granted to local pages and to the hosted application's origin.
const std::initializer_list<CommandGroup> kNotificationsAndAttention = {
    {"notification",
     {"batch", "cancel", "check_permissions", "create_channel", "delete_channel", "get_active",
      "get_pending", "is_permission_granted", "list_channels", "notify", "permission_state",
      "register_action_types", "register_listener", "remove_active", "request_permission", "show"}},
    {"window", {"request_user_attention"}},
};

url::Glob mainWindowPattern() {
  auto glob = url::Glob::compile("main");
  assert(glob.ok());
  return std::move(glob).value();
}

// `webviewPatterns` stays empty, so these grants are reached through the window label alone.
CommandGrant grantFor(GrantContext context) {
  CommandGrant grant;
  grant.windowPatterns.push_back(mainWindowPattern());
  grant.context = std::move(context);
  return grant;
}

void grantAll(GrantTable& table, const std::initializer_list<CommandGroup>& groups,
              const GrantContext& context) {
  for (const auto& group : groups) {
    for (auto command : group.commands) {
      // The key has the form "plugin:window|title". Lookups compare the whole name, so a caller
      // must pass exactly this form.
      std::string name = "plugin:";
      name += group.service;
      name += '|';
      name += command;
      // Appending keeps the grants of earlier calls: "plugin:window|request_user_attention" ends
      // up with two, the local one first and then the hosted one.
      table[name].push_back(grantFor(context));
    }
  }
}

}  // namespace

PermissionTables buildPermissionTables(const url::Url& frontEndUrl) {
  PermissionTables tables;
  // The hosted origin: https and the front end's host, any port, path, query and fragment.
  std::string hostedOrigin = "https://";
  hostedOrigin += frontEndUrl.hostname();
  auto local = GrantContext::local();
  auto hosted = GrantContext::remoteMatching(hostedOrigin);
  // Grants are produced capability by capability: the standard services, then the
  // notification and attention grant with its local and its remote context.
  grantAll(tables.allowedCommands, kStandardServices, local);
  grantAll(tables.allowedCommands, kNotificationsAndAttention, local);
  grantAll(tables.allowedCommands, kNotificationsAndAttention, hosted);
  tables.appManifestPresent = false;
  // This must follow the last `grantAll`: once the index has entries, `allowedGrants` no longer
  // searches the map, so a name added later would be refused.
  tables.index();
  return tables;
}

PermissionTables::PermissionTables(const PermissionTables& other)
    : allowedCommands(other.allowedCommands),
      deniedCommands(other.deniedCommands),
      commandScopes(other.commandScopes),
      globalScopes(other.globalScopes),
      appManifestPresent(other.appManifestPresent) {
  // The other object's index points into its own map, so it is rebuilt here over the copied one. A
  // source without an index gives a copy without one.
  if (!other.allowedIndex_.empty()) index();
}

PermissionTables& PermissionTables::operator=(const PermissionTables& other) {
  // The copy is completed in a temporary and then moved in, so an exception while copying leaves
  // this object as it was. The move keeps the map's nodes, and with them the index.
  if (this != &other) *this = PermissionTables(other);
  return *this;
}

void PermissionTables::index() {
  allowedIndex_.clear();
  allowedIndex_.reserve(allowedCommands.size());
  // Nodes of a std::map stay in place when others are inserted, so these addresses hold until
  // their own entry is erased. Grants appended to an indexed entry are seen without a new call.
  for (const auto& [name, grants] : allowedCommands) allowedIndex_.emplace(name, &grants);
}

const std::vector<CommandGrant>* PermissionTables::allowedGrants(std::string_view command) const {
  // An empty index means either that `index` has not run or that there was nothing to index;
  // searching the map is right in both cases.
  if (!allowedIndex_.empty()) {
    auto it = allowedIndex_.find(command);
    return it == allowedIndex_.end() ? nullptr : it->second;
  }
  auto it = allowedCommands.find(command);
  return it == allowedCommands.end() ? nullptr : &it->second;
}

void MatchedGrants::add(const CommandGrant& grant) {
  // The first four grants go inline. The fifth goes to `overflow_[0]`, where `operator[](4)` finds
  // it as 4 - 4 = 0, so the inline places must fill up first.
  if (size_ < inline_.size()) {
    inline_[size_] = &grant;
  } else {
    overflow_.push_back(&grant);
  }
  ++size_;
}

}  // namespace dovra
