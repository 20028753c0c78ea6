// Channels: a command streams messages back to the page through a callback that the page
// registered with transformCallback and passed as the argument "__CHANNEL__:<number>".
// Messages reach the callback as {message, index}; the end of the stream as {end: true,
// index}. Every message goes as a page notice to the bridge script of the document that made
// the call, and of no other. Small messages travel in the notice; larger ones wait here
// until that document fetches them with "plugin:__SHELL_CHANNEL__|fetch" and the
// Shell-Channel-Id header.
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

// Messages waiting to be fetched, by item number, each for the one document it was sent to.
class ChannelStore {
 public:
  using Item = std::variant<nlohmann::json, std::string>;  // a JSON value, or raw bytes

  uint64_t put(std::string documentToken, Item item);
  // Removes and returns the item; nothing when it is not queued, or is another document's
  // (item numbers are easy to guess: only the document the message went to may have it).
  std::optional<Item> take(uint64_t id, std::string_view documentToken);

 private:
  struct Queued {
    std::string documentToken;
    Item item;
  };
  std::mutex mutex_;
  uint64_t nextId_ = 0;
  std::map<uint64_t, Queued> items_;
};

// The sending end of one channel; copies share the message counter. Any thread.
class Channel {
 public:
  // The channel named by the argument `key` of a call, delivering to the calling document.
  static Result<Channel> fromArgument(const Invocation& invocation, std::string_view key);
  Channel(App& app, ChannelStore& store, std::string windowLabel, std::string documentToken,
          ChannelId id);

  uint32_t id() const { return state_->id.callback; }
  void send(const nlohmann::json& message);
  void sendBytes(std::string_view bytes);
  void close();

 private:
  struct State {
    State(App& owner, ChannelStore& queue, std::string label, std::string token, ChannelId channel)
        : app(owner),
          store(queue),
          windowLabel(std::move(label)),
          documentToken(std::move(token)),
          id(channel) {}

    App& app;
    ChannelStore& store;
    std::string windowLabel;
    std::string documentToken;
    ChannelId id;
    std::mutex mutex;  // keeps index order and delivery order the same
    uint32_t nextIndex = 0;
  };
  void deliver(const std::function<std::string(uint32_t index)>& noticeFor);

  std::shared_ptr<State> state_;
};

// The notice texts (JSON) for one channel message, by how it travels: a JSON value
// {"callback", "index", "message"}, raw bytes {"callback", "index", "bytes": base64}, an
// item to fetch {"callback", "index", "fetch": item number as text}, or the end
// {"callback", "index", "end": true}.
std::string channelMessageNotice(uint32_t callback, uint32_t index, std::string_view jsonValue);
std::string channelBytesNotice(uint32_t callback, uint32_t index, std::string_view bytes);
std::string channelFetchNotice(uint32_t callback, uint32_t index, uint64_t itemId);
std::string channelEndNotice(uint32_t callback, uint32_t index);

}  // namespace dovra
