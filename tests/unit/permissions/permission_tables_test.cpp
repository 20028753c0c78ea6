/*
 * Checks which commands a page may call, depending on its origin, window and web view.
 * buildPermissionTables turns the front end's URL into a map from command name to grants,
 * classifyOrigin sorts a page into local or remote, and resolveCommandAccess keeps the grants that
 * fit the command, labels and origin. The AccessCase rows run all three in that order. Denials,
 * scope ids and patterns that do not compile are absent from the built tables, so a later test
 * adds them to a table made by hand.
 */
#include <gtest/gtest.h>

#include <set>
#include <sstream>
#include <string>
#include <vector>

#include "permissions/permission_tables.h"

namespace dovra {
namespace {

// Parses a URL the test relies on. A failed parse is recorded with its text, but the expectation
// does not stop the function, so value() is still reached; pass only URLs that are meant to parse.
url::Url parse(std::string_view text) {
  auto parsed = url::Url::parse(text);
  EXPECT_TRUE(parsed.ok()) << text;
  return std::move(parsed).value();
}

// The granted names, written out independently of the table builder.
std::vector<std::string> expectedNames() {
  // Each entry is a service and its commands separated by spaces. Adjacent literals are joined by
  // the compiler, so a line that continues must end in a space, or two commands merge into one
  // name.
  const std::vector<std::pair<std::string, std::string>> groups = {
      {"app",
       "bundle_type identifier name register_listener remove_listener shell_version "
       "supports_multiple_windows version"},
      {"event", "emit emit_to listen unlisten"},
      {"image", "from_bytes from_path new rgba size"},
      {"menu",
       "append create_default get insert is_checked is_enabled items new popup prepend remove "
       "remove_at set_accelerator set_as_app_menu set_as_help_menu_for_nsapp set_as_window_menu "
       "set_as_windows_menu_for_nsapp set_checked set_enabled set_icon set_text text"},
      {"notification",
       "batch cancel check_permissions create_channel delete_channel get_active get_pending "
       "is_permission_granted list_channels notify permission_state register_action_types "
       "register_listener remove_active request_permission show"},
      {"path", "basename dirname extname is_absolute join normalize resolve resolve_directory"},
      {"resources", "close"},
      {"tray",
       "get_by_id new remove_by_id set_icon set_icon_as_template set_icon_with_as_template "
       "set_menu set_show_menu_on_left_click set_temp_dir_path set_title set_tooltip "
       "set_visible"},
      {"webview", "get_all_webviews internal_toggle_devtools webview_position webview_size"},
      {"window",
       "activity_name available_monitors current_monitor cursor_position get_all_windows "
       "inner_position inner_size internal_toggle_maximize is_always_on_top is_closable "
       "is_decorated is_enabled is_focused is_fullscreen is_maximizable is_maximized "
       "is_minimizable is_minimized is_resizable is_visible monitor_from_point outer_position "
       "outer_size primary_monitor request_user_attention scale_factor scene_identifier theme "
       "title"},
  };
  std::vector<std::string> names;
  for (const auto& [service, commands] : groups) {
    // Splits on whitespace, so {"resources", "close"} becomes "plugin:resources|close".
    std::istringstream words(commands);
    for (std::string command; words >> command;)
      names.push_back("plugin:" + service + "|" + command);
  }
  return names;
}

TEST(PermissionTables, HoldExactlyTheGrantedCommandsInNameOrder) {
  auto tables = buildPermissionTables(parse("https://dovraapp.io/"));
  auto expected = expectedNames();
  // The names are compared in the table's own iteration order, so the expected list must be sorted
  // by the same plain string order.
  std::sort(expected.begin(), expected.end());
  std::vector<std::string> actual;
  for (const auto& [name, grants] : tables.allowedCommands) actual.push_back(name);
  // Guards the handwritten list too: a name added to or dropped from both sides would still
  // compare equal below, but would change this count.
  EXPECT_EQ(actual.size(), 109u);
  EXPECT_EQ(actual, expected);
  EXPECT_TRUE(tables.deniedCommands.empty());
  EXPECT_TRUE(tables.commandScopes.empty());
  EXPECT_TRUE(tables.globalScopes.empty());
  EXPECT_FALSE(tables.appManifestPresent);
  EXPECT_FALSE(hasAppManifest(tables));
}

// Each command has its local grant first and at most one remote grant after it. The remote one
// belongs to the notification commands and request_user_attention; the rest are for local pages
// alone.
TEST(PermissionTables, NotificationsAndAttentionAlsoReachTheHostedOrigin) {
  auto tables = buildPermissionTables(parse("http://127.0.0.1:18471/"));
  std::set<std::string> withRemote;
  for (const auto& [name, grants] : tables.allowedCommands) {
    // Must stop the test when it fails, since grants[0] is read further down.
    ASSERT_FALSE(grants.empty()) << name;
    for (const auto& grant : grants) {
      ASSERT_EQ(grant.windowPatterns.size(), 1u);
      EXPECT_EQ(grant.windowPatterns[0].pattern(), "main");
      EXPECT_TRUE(grant.webviewPatterns.empty());
      EXPECT_FALSE(grant.scopeId.has_value());
    }
    EXPECT_TRUE(grants[0].context.isLocal()) << name;
    if (grants.size() == 1) continue;
    ASSERT_EQ(grants.size(), 2u) << name;
    ASSERT_FALSE(grants[1].context.isLocal()) << name;
    // https and the front end's host, without its port or path.
    EXPECT_EQ(grants[1].context.remote->source(), "https://127.0.0.1");
    EXPECT_TRUE(grants[1].context.remote->compiled());
    withRemote.insert(name);
  }
  // One window command plus the 16 notification commands makes the 17 checked below.
  std::set<std::string> expected = {"plugin:window|request_user_attention"};
  for (const auto& name : expectedNames()) {
    if (name.starts_with("plugin:notification|")) expected.insert(name);
  }
  EXPECT_EQ(expected.size(), 17u);
  EXPECT_EQ(withRemote, expected);
}

// One call to resolve: the page that makes it, the command, and the labels of the window and web
// view it comes from.
struct AccessCase {
  const char* what;
  // The tables and the origin rules are both built from this URL, so it decides what counts as
  // local as well as which remote host is granted.
  const char* frontEnd;
  const char* page;
  const char* command;
  const char* window;
  const char* webview;
  bool local;  // expected classification
  int grants;  // expected number of surviving grants; 0 = refused
};

// GoogleTest accepts only letters, digits and underscores here, and names must be unique within
// the suite. "another origin" becomes another_origin; two descriptions that differ only in
// punctuation would collide.
std::string testName(std::string_view what) {
  std::string name;
  // Without the cast, a negative char passed to isalnum is undefined behaviour.
  for (char c : what) name += std::isalnum(static_cast<unsigned char>(c)) ? c : '_';
  return name;
}

class AccessTest : public ::testing::TestWithParam<AccessCase> {};

// Classification and access are checked separately, because a local page can still be refused:
// "greet" from the hosted page is local, yet has no grant.
TEST_P(AccessTest, ClassifiesAndResolves) {
  const auto& c = GetParam();
  auto frontEnd = parse(c.frontEnd);
  auto tables = buildPermissionTables(frontEnd);
  CustomSchemeRegistry schemes;
  schemes.add("ipc");
  // The rules take the registry by address, so it has to outlive them.
  OriginRules rules{.frontEndUrl = frontEnd, .customSchemes = &schemes};
  auto page = parse(c.page);
  auto origin = classifyOrigin(page, rules);
  EXPECT_EQ(origin.isLocal(), c.local);
  if (!origin.isLocal()) {
    // A remote origin points at the caller's URL and keeps no copy, so page must stay alive while
    // the origin is in use.
    EXPECT_EQ(origin.remoteUrl, &page);
  }
  auto access = resolveCommandAccess(tables, c.command, c.window, c.webview, origin);
  // An absent result counts as 0, which lets a single number express both refusal and how many
  // grants survived.
  EXPECT_EQ(access ? static_cast<int>(access->size()) : 0, c.grants);
  if (access) {
    // A local call survives on its local grant, a remote one on its remote grant.
    EXPECT_EQ((*access)[0].context.isLocal(), c.local);
  }
}

constexpr const char* kShipped = "https://dovraapp.io/";
constexpr const char* kLoopback = "http://127.0.0.1:18471/";

INSTANTIATE_TEST_SUITE_P(
    Cases, AccessTest,
    ::testing::Values(
        AccessCase{"hosted page notifies", kShipped, "https://dovraapp.io/inbox?x=1#top",
                   "plugin:notification|notify", "main", "main", true, 1},
        AccessCase{"hosted page asks for attention", kShipped, "https://dovraapp.io/",
                   "plugin:window|request_user_attention", "main", "main", true, 1},
        AccessCase{"hosted page reads the window title", kShipped, "https://dovraapp.io/a/b",
                   "plugin:window|title", "main", "main", true, 1},
        AccessCase{"opener is never granted", kShipped, "https://dovraapp.io/",
                   "plugin:opener|open_url", "main", "main", true, 0},
        AccessCase{"deep-link is never granted", kShipped, "https://dovraapp.io/",
                   "plugin:deep-link|get_current", "main", "main", true, 0},
        AccessCase{"another origin", kShipped, "https://evil.example/",
                   "plugin:notification|notify", "main", "main", false, 0},
        AccessCase{"a subdomain is another origin", kShipped, "https://www.dovraapp.io/",
                   "plugin:notification|notify", "main", "main", false, 0},
        AccessCase{"hosted host over http", kShipped, "http://dovraapp.io/",
                   "plugin:notification|notify", "main", "main", false, 0},
        AccessCase{"hosted host over http, standard command", kShipped, "http://dovraapp.io/",
                   "plugin:window|title", "main", "main", false, 0},
        AccessCase{"hosted host on another port", kShipped, "https://dovraapp.io:8443/x",
                   "plugin:notification|notify", "main", "main", false, 0},
        AccessCase{"remote page gets no standard command", kShipped, "https://dovraapp.io:8443/",
                   "plugin:app|version", "main", "main", false, 0},
        AccessCase{"loopback front end is local", kLoopback, "http://127.0.0.1:18471/page.html",
                   "plugin:path|join", "main", "main", true, 1},
        AccessCase{"loopback host over https matches the remote pattern", kLoopback,
                   "https://127.0.0.1/", "plugin:notification|show", "main", "main", false, 1},
        AccessCase{"hosted origin gets no standard command", kLoopback, "https://127.0.0.1/x",
                   "plugin:window|title", "main", "main", false, 0},
        AccessCase{"loopback on another port is remote", kLoopback, "http://127.0.0.1:18472/",
                   "plugin:notification|notify", "main", "main", false, 0},
        AccessCase{"name differing in case (service)", kShipped, "https://dovraapp.io/",
                   "plugin:Notification|notify", "main", "main", true, 0},
        AccessCase{"name differing in case (command)", kShipped, "https://dovraapp.io/",
                   "plugin:notification|Notify", "main", "main", true, 0},
        AccessCase{"name with trailing space", kShipped, "https://dovraapp.io/",
                   "plugin:notification|notify ", "main", "main", true, 0},
        AccessCase{"other window label", kShipped, "https://dovraapp.io/",
                   "plugin:notification|notify", "settings", "settings", true, 0},
        AccessCase{"window label differing in case", kShipped, "https://dovraapp.io/",
                   "plugin:notification|notify", "Main", "main", true, 0},
        AccessCase{"web-view label plays no part", kShipped, "https://dovraapp.io/",
                   "plugin:notification|notify", "main", "other", true, 1},
        AccessCase{"the transport scheme is the shell's own", kShipped, "ipc://localhost/x",
                   "plugin:app|name", "main", "main", true, 1},
        AccessCase{"the shell's page protocol", kShipped, "shell://localhost/index.html",
                   "plugin:app|name", "main", "main", true, 1},
        AccessCase{"page protocol on another domain", kShipped, "shell://other/index.html",
                   "plugin:app|name", "main", "main", false, 0},
        AccessCase{"application command has no table entry", kShipped, "https://dovraapp.io/",
                   "greet", "main", "main", true, 0}),
    [](const ::testing::TestParamInfo<AccessCase>& param) { return testName(param.param.what); });

// Grants built by hand: the denied table wins for a matching context, grants keep their
// order, and a pattern that cannot be compiled matches nothing.
TEST(ResolveCommandAccess, DeniedFirstThenGrantsInTableOrder) {
  auto main = url::Glob::compile("main").value();
  auto any = url::Glob::compile("*").value();
  PermissionTables tables;
  // A reference into the table, so the grants pushed here are the ones resolved below.
  auto& grants = tables.allowedCommands["plugin:x|y"];
  grants.push_back(
      CommandGrant{7, {any}, {}, GrantContext::remoteMatching("https://*.example.com")});
  // Names the right window but only for local pages, so it drops out for the remote page between
  // two grants that stay.
  grants.push_back(CommandGrant{std::nullopt, {main}, {}, GrantContext::local()});
  grants.push_back(
      CommandGrant{9, {}, {main}, GrantContext::remoteMatching("https://a.example.com/")});
  // Its window pattern fits any label, so only the broken URL pattern can keep it out of the
  // result.
  grants.push_back(CommandGrant{1, {any}, {}, GrantContext::remoteMatching("(((")});

  auto page = parse("https://a.example.com/deep/path?q");
  auto remote = PageOrigin::remote(page);
  auto access = resolveCommandAccess(tables, "plugin:x|y", "main", "main", remote);
  ASSERT_TRUE(access);
  ASSERT_EQ(access->size(), 2u);
  // Of scopes 7, none, 9 and 1, the page at a.example.com keeps 7 through the wildcard host and 9
  // through its exact host, in the order they were pushed.
  EXPECT_EQ((*access)[0].scopeId, 7u);
  EXPECT_EQ((*access)[1].scopeId, 9u);
  EXPECT_FALSE(grants[3].context.remote->compiled());

  // Only the web-view pattern names "main" in the third grant.
  access = resolveCommandAccess(tables, "plugin:x|y", "other", "main", remote);
  ASSERT_TRUE(access);
  // A grant applies when either its window or its web-view patterns match: scope 7 fits window
  // "other" through "*", and scope 9 fits web view "main".
  EXPECT_EQ(access->size(), 2u);
  // The only local grant names window "main", so with both labels "other" nothing is left and the
  // result is empty, not a list of size zero.
  access = resolveCommandAccess(tables, "plugin:x|y", "other", "other", PageOrigin::local());
  EXPECT_FALSE(access);

  // The denial is tied to the local context. It overrides the local grant for window "main", while
  // the remote page in the same window keeps its access.
  tables.deniedCommands["plugin:x|y"].push_back(
      CommandGrant{std::nullopt, {main}, {}, GrantContext::local()});
  EXPECT_FALSE(resolveCommandAccess(tables, "plugin:x|y", "main", "main", PageOrigin::local()));
  EXPECT_TRUE(resolveCommandAccess(tables, "plugin:x|y", "main", "main", remote));
}

TEST(RemoteUrlPattern, SchemeAndHostCoverEveryPathQueryAndFragment) {
  RemoteUrlPattern pattern("https://dovraapp.io");
  ASSERT_TRUE(pattern.compiled());
  EXPECT_TRUE(pattern.matches(parse("https://dovraapp.io/")));
  EXPECT_TRUE(pattern.matches(parse("https://dovraapp.io/a/b?c=d#e")));
  EXPECT_FALSE(pattern.matches(parse("http://dovraapp.io/")));
  // The host must match to its end; a longer host that merely starts with dovraapp.io is a
  // different one.
  EXPECT_FALSE(pattern.matches(parse("https://dovraapp.io.evil.example/")));
  // An explicit "/" path widens too; an explicit path otherwise stays.
  EXPECT_TRUE(RemoteUrlPattern("https://dovraapp.io/").matches(parse("https://dovraapp.io/x?y")));
  // A path other than "/" is matched as written, but query and fragment stay open: /app?any#thing
  // matches and /other does not.
  RemoteUrlPattern withPath("https://dovraapp.io/app");
  EXPECT_TRUE(withPath.matches(parse("https://dovraapp.io/app?any#thing")));
  EXPECT_FALSE(withPath.matches(parse("https://dovraapp.io/other")));
}

}  // namespace
}  // namespace dovra
