/*
 * Puts the bridge's state, the channel store and the bridge host into the application, and answers
 * page fetches from that store. The store has to be in the application state before a command
 * opens a channel or a page fetches, since both look it up there.
 */
#include "bridge/bridge_service.h"

#include <charconv>

#include "bridge/channel.h"
#include "bridge/script_bridge.h"
#include "kernel/process_exit.h"

namespace dovra {
namespace {

void fetchChannelItem(Invocation& invocation) {
  auto header = invocation.header(kChannelIdHeader);
  if (!header) {
    invocation.reject("missing channel id header");
    return;
  }
  uint64_t id = 0;
  auto [end, ec] = std::from_chars(header->data(), header->data() + header->size(), id);
  auto* store = invocation.app().state().find<ChannelStore>();
  // from_chars stops at the first character that is no digit, so "12x" parses as 12 and only the
  // end check refuses it.
  bool wellFormed = ec == std::errc() && end == header->data() + header->size() && !header->empty();
  // A malformed number, an absent store, an unknown item and another document's item all end in
  // the same answer.
  auto item = wellFormed && store ? store->take(id, invocation.documentToken) : std::nullopt;
  if (!item) {
    invocation.reject("data not found");
    return;
  }
  if (auto* bytes = std::get_if<std::string>(&*item)) {
    invocation.resolveBytes(std::move(*bytes));
  } else {
    invocation.resolve(std::move(std::get<nlohmann::json>(*item)));
  }
}

}  // namespace

Service makeChannelService() {
  Service service;
  service.name = std::string(kChannelService);
  service.commands.emplace("fetch", workerCommand(fetchChannelItem));
  return service;
}

void installBridge(App& app) {
  auto key = bridge::BridgeKey::generate();
  if (!key) fatal("cannot create the invoke key: " + key.error());
  // ScriptBridge keeps a reference to this state, which must therefore outlive it.
  auto& state = app.state().put(
      std::make_shared<bridge::BridgeState>(std::move(key).value(), app.settings().frontEndUrl));
  app.state().emplace<ChannelStore>();
  app.setBridge(std::make_unique<bridge::ScriptBridge>(app, state));
}

}  // namespace dovra
