// Channels: a command streams messages back to the page through a callback that the page
// registered with transformCallback and passed as the argument "__CHANNEL__:<number>".
// Messages reach the callback as {message, index}; the end of the stream as {end: true,
// index}. Small messages are put directly into the page; larger ones wait here until the
// page fetches them with "plugin:__SHELL_CHANNEL__|fetch" and the Shell-Channel-Id header.
#pragma once

#include <cstdint>
#include <functional>
#include <map>
#include <memory>
#include <mutex>
#include <optional>
#include <string>
#include <string_view>
#include <utility>
#include <variant>

#include <nlohmann/json.hpp>

#include "kernel/invocation.h"
#include "kernel/json_decode.h"

namespace dovra {

class App;

inline constexpr std::string_view kChannelService = "__SHELL_CHANNEL__";
inline constexpr std::string_view kChannelFetchCommand = "plugin:__SHELL_CHANNEL__|fetch";
inline constexpr std::string_view kChannelIdHeader = "Shell-Channel-Id";
inline constexpr std::string_view kChannelPrefix = "__CHANNEL__:";
// Up to this many bytes of JSON text travel inline; raw messages must be shorter than
// kMaxInlineRawBytes.
inline constexpr size_t kMaxInlineJsonBytes = 8191;
inline constexpr size_t kMaxInlineRawBytes = 1023;

// The callback number named by a channel argument.
struct ChannelId {
  uint32_t callback = 0;
};

template <>
struct JsonDecoder<ChannelId> {
  static Result<ChannelId> decode(const nlohmann::json& value);
};

// Messages waiting to be fetched by the page, by item number.
class ChannelStore {
 public:
  using Item = std::variant<nlohmann::json, std::string>;  // a JSON value, or raw bytes

  uint64_t put(Item item);
  // Removes and returns the item; nothing when it is not queued.
  std::optional<Item> take(uint64_t id);

 private:
  std::mutex mutex_;
  uint64_t nextId_ = 0;
  std::map<uint64_t, Item> items_;
};

// The sending end of one channel; copies share the message counter. Any thread.
class Channel {
 public:
  // The channel named by the argument `key` of a call, delivering into the calling page.
  static Result<Channel> fromArgument(const Invocation& invocation, std::string_view key);
  Channel(App& app, ChannelStore& store, std::string windowLabel, ChannelId id);

  uint32_t id() const { return state_->id.callback; }
  void send(const nlohmann::json& message);
  void sendBytes(std::string_view bytes);
  void close();

 private:
  struct State {
    State(App& owner, ChannelStore& queue, std::string label, ChannelId channel)
        : app(owner), store(queue), windowLabel(std::move(label)), id(channel) {}

    App& app;
    ChannelStore& store;
    std::string windowLabel;
    ChannelId id;
    std::mutex mutex;  // keeps index order and delivery order the same
    uint32_t nextIndex = 0;
  };
  void deliver(const std::function<std::string(uint32_t index)>& scriptFor);

  std::shared_ptr<State> state_;
};

// The script that hands one channel message to the page (exposed for tests).
std::string channelMessageScript(uint32_t callback, uint32_t index,
                                 std::string_view valueExpression);
std::string channelFetchScript(uint32_t callback, uint32_t index, uint64_t itemId);
std::string channelEndScript(uint32_t callback, uint32_t index);

}  // namespace dovra
