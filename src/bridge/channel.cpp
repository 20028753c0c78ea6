/*
 * Carries a command's messages to the page as numbered notices. A send either writes the message
 * into the notice or puts it into the ChannelStore and sends only its item number, which the
 * page's fetch then hands to take. Each notice goes through deliver, which assigns the index and
 * passes the text to the main thread. Copies of a Channel share one State, and with it the counter
 * and the lock.
 */
#include "bridge/channel.h"

#include <charconv>

#include "kernel/app.h"
#include "kernel/page_notice.h"
#include "support/base64.h"
#include "support/json_text.h"

namespace dovra {

Result<ChannelId> JsonDecoder<ChannelId>::decode(const nlohmann::json& value) {
  if (!value.is_string()) return fail(typeMismatch(value, "a string"));
  const auto& text = value.get_ref<const std::string&>();
  if (!std::string_view(text).starts_with(kChannelPrefix)) return fail("invalid channel string");
  auto digits = std::string_view(text).substr(kChannelPrefix.size());
  uint32_t callback = 0;
  auto [end, ec] = std::from_chars(digits.data(), digits.data() + digits.size(), callback);
  // The whole rest must be a number that fits 32 bits: "__CHANNEL__:7" gives 7, while
  // "__CHANNEL__:", "__CHANNEL__:7a" and "__CHANNEL__:4294967296" fail.
  if (digits.empty() || ec != std::errc() || end != digits.data() + digits.size())
    return fail("invalid channel ID");
  return ChannelId{callback};
}

uint64_t ChannelStore::put(std::string documentToken, Item item) {
  std::lock_guard lock(mutex_);
  auto id = nextId_++;
  items_.emplace(id, Queued{std::move(documentToken), std::move(item)});
  return id;
}

std::optional<ChannelStore::Item> ChannelStore::take(uint64_t id, std::string_view documentToken) {
  std::lock_guard lock(mutex_);
  auto it = items_.find(id);
  // An item asked for by the wrong document stays queued for its own. A successful take erases it,
  // so a second fetch of the same number finds nothing.
  if (it == items_.end() || it->second.documentToken != documentToken) return std::nullopt;
  auto item = std::move(it->second.item);
  items_.erase(it);
  return item;
}

namespace {

// {"callback":C,"index":I, then the caller's members and "}".
std::string noticeHead(uint32_t callback, uint32_t index) {
  return "{\"callback\":" + std::to_string(callback) + ",\"index\":" + std::to_string(index);
}

}  // namespace

std::string channelMessageNotice(uint32_t callback, uint32_t index, std::string_view jsonValue) {
  std::string text = noticeHead(callback, index);
  text += ",\"message\":";
  // Inserted as it is, so jsonValue must already be complete JSON text.
  text += jsonValue;
  text += '}';
  return text;
}

std::string channelBytesNotice(uint32_t callback, uint32_t index, std::string_view bytes) {
  return noticeHead(callback, index) + ",\"bytes\":\"" + base64::encode(bytes) + "\"}";
}

std::string channelFetchNotice(uint32_t callback, uint32_t index, uint64_t itemId) {
  // JavaScript numbers are exact for integers only up to 2^53, so the 64-bit item number travels
  // as text.
  return noticeHead(callback, index) + ",\"fetch\":\"" + std::to_string(itemId) + "\"}";
}

std::string channelEndNotice(uint32_t callback, uint32_t index) {
  return noticeHead(callback, index) + ",\"end\":true}";
}

Result<Channel> Channel::fromArgument(const Invocation& invocation, std::string_view key) {
  auto id = invocation.arg<ChannelId>(key);
  if (!id) return fail(id.error());
  auto* store = invocation.app().state().find<ChannelStore>();
  if (!store) return fail("channels are not available");
  return Channel(invocation.app(), *store, invocation.windowLabel, invocation.documentToken, *id);
}

Channel::Channel(App& app, ChannelStore& store, std::string windowLabel, std::string documentToken,
                 ChannelId id)
    : state_(std::make_shared<State>(app, store, std::move(windowLabel), std::move(documentToken),
                                     id)) {}

void Channel::deliver(const std::function<std::string(uint32_t index)>& noticeFor) {
  // Index and hand-over happen under one lock, so the page receives a channel's messages
  // in index order from any mix of threads.
  std::lock_guard lock(state_->mutex);
  // noticeFor runs with the lock held and must not send on the same channel, because the mutex is
  // not recursive.
  auto notice = pageNotice(PageNotice::Channel, noticeFor(state_->nextIndex++));
  auto& app = state_->app;
  // The task copies the label and token, so it does not need the Channel to exist any more, but it
  // refers to the App. The window is looked up only when the task runs; if it has gone by then,
  // the notice is dropped.
  app.runOnMain([&app, label = state_->windowLabel, token = state_->documentToken,
                 notice = std::move(notice)]() mutable {
    if (auto* window = app.window(label))
      window->deliverToBridge(platform::BridgeDelivery::Notice, token, std::move(notice));
  });
}

void Channel::send(const nlohmann::json& message) {
  auto text = jsonText(message);
  auto callback = state_->id.callback;
  if (text.size() <= kMaxInlineJsonBytes) {
    deliver([&](uint32_t index) { return channelMessageNotice(callback, index, text); });
  } else {
    // The item is stored before its notice goes out, so the page cannot ask for a number that is
    // not queued yet. JSON text of 8191 bytes still goes inline; 8192 bytes take this path.
    auto item = state_->store.put(state_->documentToken, message);
    deliver([&](uint32_t index) { return channelFetchNotice(callback, index, item); });
  }
}

void Channel::sendBytes(std::string_view bytes) {
  auto callback = state_->id.callback;
  // Base64 makes 4 characters of 3 bytes, so the largest inline message, 1023 bytes, takes 1364
  // characters in the notice.
  if (bytes.size() <= kMaxInlineRawBytes) {
    deliver([&](uint32_t index) { return channelBytesNotice(callback, index, bytes); });
  } else {
    auto item = state_->store.put(state_->documentToken, std::string(bytes));
    deliver([&](uint32_t index) { return channelFetchNotice(callback, index, item); });
  }
}

void Channel::close() {
  auto callback = state_->id.callback;
  // The end uses up an index like a message does: after messages 0 and 1 it carries index 2.
  deliver([&](uint32_t index) { return channelEndNotice(callback, index); });
}

}  // namespace dovra
