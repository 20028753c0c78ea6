/*
 * Builds the "window" and "webview" services, mostly from small queries on a window. windowQuery
 * finds the target through targetWindow on each call, runs the query and settles the invocation
 * with its JSON or the lookup's error. settingsFlag sits on top of it and answers from the
 * configured settings instead of the live window. The helpers at the top give sizes, positions and
 * monitors one JSON shape for all commands.
 */
#include <cmath>

#include "builtin/builtin_services.h"
#include "builtin/toggle_maximize.h"
#include "kernel/app.h"
#include "page_scripts.h"
#include "services/user_attention.h"

namespace dovra {
namespace {

using nlohmann::json;

json size(platform::Size value) {
  // llround gives the page whole numbers and rounds halves away from zero: 100.5 becomes 101.
  return {{"width", std::llround(value.width)}, {"height", std::llround(value.height)}};
}
json position(platform::Point value) {
  return {{"x", std::llround(value.x)}, {"y", std::llround(value.y)}};
}
json monitor(const platform::Monitor& value) {
  // The seam reports no separate work area; the whole monitor stands for it.
  return {{"name", value.name},
          {"size", size(value.size)},
          {"position", position(value.position)},
          {"workArea", {{"position", position(value.position)}, {"size", size(value.size)}}},
          {"scaleFactor", value.scaleFactor}};
}
json optionalMonitor(const std::optional<platform::Monitor>& value) {
  // No monitor is answered as JSON null, not as an error.
  return value ? monitor(*value) : json(nullptr);
}

// The window named by the call's `label` argument, or the calling window.
Result<platform::Window*> targetWindow(Invocation& invocation) {
  auto label = invocation.arg<std::optional<std::string>>("label");
  if (!label) return fail(label.error());
  std::string name = label->value_or("");
  // An absent label and an empty one are treated alike: both mean the calling window.
  if (name.empty()) name = invocation.windowLabel;
  auto* window = invocation.app().window(name);
  if (!window) return fail("window not found");
  return window;
}

const WindowSettings* settingsOf(const App& app, std::string_view label) {
  for (const auto& window : app.settings().windows) {
    // The first entry with the label wins. A window without an entry gives null, which callers
    // must check.
    if (window.label == label) return &window;
  }
  return nullptr;
}

// A main-thread query of the target window.
Command windowQuery(std::function<json(platform::Window&, Invocation&)> query) {
  // The window is looked up when the command runs, not when it is built, so the tables below can
  // be made before any window exists.
  return mainCommand([query = std::move(query)](Invocation& invocation) {
    settle(invocation, targetWindow(invocation).transform([&](platform::Window* window) {
      return query(*window, invocation);
    }));
  });
}

Command windowQuery(std::function<json(platform::Window&)> query) {
  // Wraps a query that needs no invocation into the two-argument form, so the lookup and error
  // handling stay in one place.
  return windowQuery(
      [query = std::move(query)](platform::Window& window, Invocation&) { return query(window); });
}

// A flag of the target window's settings (the window cannot change it while running).
Command settingsFlag(bool WindowSettings::*flag, bool fallback) {
  return windowQuery([flag, fallback](platform::Window& window, Invocation& invocation) {
    // Uses the target's own label, which differs from the caller's when the page asks about
    // another window. `flag` is a pointer to a member, so one function serves all the settings
    // flags.
    const auto* settings = settingsOf(invocation.app(), window.label());
    return json(settings ? settings->*flag : fallback);
  });
}

void monitorFromPoint(Invocation& invocation) {
  auto x = invocation.arg<double>("x");
  if (!x) return invocation.reject(x.error());
  auto y = invocation.arg<double>("y");
  if (!y) return invocation.reject(y.error());
  // The target window only gives access to the list of monitors; the point need not lie on that
  // window's monitor.
  auto window = targetWindow(invocation);
  if (!window) return invocation.reject(window.error());
  for (const auto& candidate : (*window)->availableMonitors()) {
    // Left and top edges belong to a monitor, right and bottom edges do not. With two monitors
    // 1920 wide side by side from 0, x = 1920 falls on the second only. The test uses the
    // unrounded values, and the first match wins if monitors overlap.
    if (*x >= candidate.position.x && *x < candidate.position.x + candidate.size.width &&
        *y >= candidate.position.y && *y < candidate.position.y + candidate.size.height)
      return invocation.resolve(monitor(candidate));
  }
  // A point outside every monitor is a valid question and is answered with null.
  invocation.resolve(nullptr);
}

}  // namespace

Service makeWindowService() {
  Service service;
  service.name = "window";
  service.pageScript = PageScript{std::string(scripts::drag_region), true};
  // The second argument of settingsFlag answers for a window without a settings entry: it counts
  // as closable, decorated, maximizable, minimizable and resizable, but not as always on top.
  service.commands = {
      {"title", windowQuery([](platform::Window& w) { return json(w.title()); })},
      {"theme", windowQuery([](platform::Window& w) { return json(w.theme()); })},
      {"scale_factor", windowQuery([](platform::Window& w) { return json(w.scaleFactor()); })},
      {"inner_size", windowQuery([](platform::Window& w) { return size(w.innerSize()); })},
      {"outer_size", windowQuery([](platform::Window& w) { return size(w.outerSize()); })},
      {"inner_position",
       windowQuery([](platform::Window& w) { return position(w.innerPosition()); })},
      {"outer_position",
       windowQuery([](platform::Window& w) { return position(w.outerPosition()); })},
      {"is_focused", windowQuery([](platform::Window& w) { return json(w.isFocused()); })},
      {"is_visible", windowQuery([](platform::Window& w) { return json(w.isVisible()); })},
      {"is_maximized", windowQuery([](platform::Window& w) { return json(w.isMaximized()); })},
      {"is_minimized", windowQuery([](platform::Window& w) { return json(w.isMinimized()); })},
      {"is_fullscreen", windowQuery([](platform::Window& w) { return json(w.isFullscreen()); })},
      {"is_enabled", windowQuery([](platform::Window&) { return json(true); })},
      {"is_always_on_top", settingsFlag(&WindowSettings::alwaysOnTop, false)},
      {"is_closable", settingsFlag(&WindowSettings::closable, true)},
      {"is_decorated", settingsFlag(&WindowSettings::decorations, true)},
      {"is_maximizable", settingsFlag(&WindowSettings::maximizable, true)},
      {"is_minimizable", settingsFlag(&WindowSettings::minimizable, true)},
      {"is_resizable", settingsFlag(&WindowSettings::resizable, true)},
      {"current_monitor",
       windowQuery([](platform::Window& w) { return optionalMonitor(w.currentMonitor()); })},
      {"primary_monitor",
       windowQuery([](platform::Window& w) { return optionalMonitor(w.primaryMonitor()); })},
      {"available_monitors", windowQuery([](platform::Window& w) {
         // Starts as an array because a default json value is null: with no monitors the page gets
         // an empty list.
         json list = json::array();
         for (const auto& each : w.availableMonitors()) list.push_back(monitor(each));
         return list;
       })},
      {"monitor_from_point", mainCommand(monitorFromPoint)},
      {"cursor_position", windowQuery([](platform::Window& w) {
         // The position may be missing, which is answered with null. Unlike the other positions it
         // is not rounded.
         auto point = w.cursorPosition();
         return point ? json{{"x", point->x}, {"y", point->y}} : json(nullptr);
       })},
      {"get_all_windows", mainCommand([](Invocation& invocation) {
         // Needs no target window, so a `label` argument is not looked at.
         invocation.resolve(invocation.app().windowLabels());
       })},
      {"request_user_attention", makeRequestUserAttentionCommand()},
      {"internal_toggle_maximize", makeToggleMaximizeCommand()},
  };
  return service;
}

Service makeWebviewService() {
  Service service;
  service.name = "webview";
  service.pageScript = PageScript{std::string(scripts::print), true};
  service.commands = {
      {"get_all_webviews", mainCommand([](Invocation& invocation) {
         // Each window holds one web view with its label.
         json list = json::array();
         // Both fields hold the same label, since web view and window share it.
         for (const auto& label : invocation.app().windowLabels())
           list.push_back({{"label", label}, {"windowLabel", label}});
         invocation.resolve(std::move(list));
       })},
      // The web view fills its window's content area: it sits at the area's origin and
      // has the window's inner size.
      {"webview_position", windowQuery([](platform::Window&) {
         // The answer is constant, but windowQuery still looks the window up first, so an unknown
         // label is rejected.
         return json{{"x", 0}, {"y", 0}};
       })},
      {"webview_size", windowQuery([](platform::Window& w) { return size(w.innerSize()); })},
  };
  return service;
}

}  // namespace dovra
