#include "bridge/script_bridge.h"

#include "bridge/bridge_scripts.h"

namespace dovra::bridge {

std::vector<platform::UserScript> ScriptBridge::initScripts(const std::string& windowLabel) {
  // Each window has one web view, labelled like the window.
  return bridgeScripts(state_.key, windowLabel, windowLabel, app_.settings().security);
}

void ScriptBridge::onScriptMessage(const std::string& windowLabel,
                                   platform::ScriptMessage message) {
  // Frames inside the page have no bridge; a message they post is not a command call,
  // whatever it carries.
  if (!message.fromMainFrame) {
    frameLog_.record(
        [&] { return "dovra: dropped a message from a frame of window \"" + windowLabel + "\""; });
    if (message.reply) message.reply(std::string(kNoAnswer));
    return;
  }
  // The failed-load page is the program's own and holds no grants, whatever the origin
  // of the load it stands in for.
  if (app_.showsLoadFailurePage(windowLabel)) {
    failurePageLog_.record([&] {
      return "dovra: refused a call while window \"" + windowLabel +
             "\" shows the failed-load page";
    });
    if (message.reply) message.reply(std::string(kNoAnswer));
    return;
  }
  dispatcher_.handle(IncomingCall{
      .windowLabel = windowLabel,
      .webviewLabel = windowLabel,
      .text = std::move(message.body),
      .reply = std::move(message.reply),
  });
}

std::optional<std::string> ScriptBridge::judgeCallHead(const std::string& windowLabel,
                                                       std::string_view head) {
  if (app_.showsLoadFailurePage(windowLabel)) {
    failurePageLog_.record([&] {
      return "dovra: refused a call while window \"" + windowLabel +
             "\" shows the failed-load page";
    });
    return std::string(kNoAnswer);
  }
  return dispatcher_.judgeHead(windowLabel, head);
}

void ScriptBridge::onSchemeRequest(const std::string&, platform::SchemeRequest request) {
  // Commands travel on the message handlers; the scheme only has to exist (pages on it
  // count as the shell's own), so a request's body is never read. Without a CORS header a
  // page's fetch simply fails.
  if (request.respond) request.respond(platform::SchemeResponse{404, "text/plain", {}, {}});
}

}  // namespace dovra::bridge
