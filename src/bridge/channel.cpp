#include "bridge/channel.h"

#include <charconv>

#include "bridge/transport_wire.h"
#include "kernel/app.h"

namespace dovra {

Result<ChannelId> JsonDecoder<ChannelId>::decode(const nlohmann::json& value) {
  if (!value.is_string()) return fail(typeMismatch(value, "a string"));
  const auto& text = value.get_ref<const std::string&>();
  if (!std::string_view(text).starts_with(kChannelPrefix)) return fail("invalid channel string");
  auto digits = std::string_view(text).substr(kChannelPrefix.size());
  uint32_t callback = 0;
  auto [end, ec] = std::from_chars(digits.data(), digits.data() + digits.size(), callback);
  if (digits.empty() || ec != std::errc() || end != digits.data() + digits.size())
    return fail("invalid channel ID");
  return ChannelId{callback};
}

uint64_t ChannelStore::put(Item item) {
  std::lock_guard lock(mutex_);
  auto id = nextId_++;
  items_.emplace(id, std::move(item));
  return id;
}

std::optional<ChannelStore::Item> ChannelStore::take(uint64_t id) {
  std::lock_guard lock(mutex_);
  auto it = items_.find(id);
  if (it == items_.end()) return std::nullopt;
  auto item = std::move(it->second);
  items_.erase(it);
  return item;
}

std::string channelMessageScript(uint32_t callback, uint32_t index,
                                 std::string_view valueExpression) {
  std::string script = "window.__SHELL_INTERNALS__.runCallback(";
  script += std::to_string(callback);
  script += ",{message:";
  script += valueExpression;
  script += ",index:";
  script += std::to_string(index);
  script += "})";
  return script;
}

std::string channelFetchScript(uint32_t callback, uint32_t index, uint64_t itemId) {
  std::string script = "window.__SHELL_INTERNALS__.invoke('";
  script += kChannelFetchCommand;
  script += "',null,{headers:{'";
  script += kChannelIdHeader;
  script += "':'";
  script += std::to_string(itemId);
  script += "'}}).then((message)=>window.__SHELL_INTERNALS__.runCallback(";
  script += std::to_string(callback);
  script += ",{message,index:";
  script += std::to_string(index);
  script += "}))";
  return script;
}

std::string channelEndScript(uint32_t callback, uint32_t index) {
  return "window.__SHELL_INTERNALS__.runCallback(" + std::to_string(callback) +
         ",{end:true,index:" + std::to_string(index) + "})";
}

Result<Channel> Channel::fromArgument(const Invocation& invocation, std::string_view key) {
  auto id = invocation.arg<ChannelId>(key);
  if (!id) return fail(id.error());
  auto* store = invocation.app().state().find<ChannelStore>();
  if (!store) return fail("channels are not available");
  return Channel(invocation.app(), *store, invocation.windowLabel, *id);
}

Channel::Channel(App& app, ChannelStore& store, std::string windowLabel, ChannelId id)
    : state_(std::make_shared<State>(app, store, std::move(windowLabel), id)) {}

void Channel::deliver(const std::function<std::string(uint32_t index)>& scriptFor) {
  // Index and hand-over happen under one lock, so the page receives a channel's messages
  // in index order from any mix of threads.
  std::lock_guard lock(state_->mutex);
  auto script = scriptFor(state_->nextIndex++);
  auto& app = state_->app;
  app.runOnMain([&app, label = state_->windowLabel, script = std::move(script)] {
    if (auto* window = app.window(label)) window->evaluateScript(script);
  });
}

void Channel::send(const nlohmann::json& message) {
  auto text = jsonText(message);
  auto callback = state_->id.callback;
  if (text.size() <= kMaxInlineJsonBytes) {
    deliver([&](uint32_t index) { return channelMessageScript(callback, index, text); });
  } else {
    auto item = state_->store.put(message);
    deliver([&](uint32_t index) { return channelFetchScript(callback, index, item); });
  }
}

void Channel::sendBytes(std::string_view bytes) {
  auto callback = state_->id.callback;
  if (bytes.size() <= kMaxInlineRawBytes) {
    deliver([&](uint32_t index) {
      return channelMessageScript(callback, index, bridge::arrayBufferExpression(bytes));
    });
  } else {
    auto item = state_->store.put(std::string(bytes));
    deliver([&](uint32_t index) { return channelFetchScript(callback, index, item); });
  }
}

void Channel::close() {
  auto callback = state_->id.callback;
  deliver([&](uint32_t index) { return channelEndScript(callback, index); });
}

}  // namespace dovra
