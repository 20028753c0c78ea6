/*
 * Both factories hand out a key only after its text has passed through the Z85 coder, and return
 * an error otherwise, so matches compares raw characters without validating text_ again.
 */
#include "bridge/bridge_key.h"

#include <span>

#include "os/secure_random.h"
#include "support/z85.h"

namespace dovra::bridge {
namespace {

std::span<const uint8_t> bytesOf(std::string_view text) {
  return {reinterpret_cast<const uint8_t*>(text.data()), text.size()};
}

}  // namespace

Result<BridgeKey> BridgeKey::generate() {
  std::array<uint8_t, kBytes> bytes{};
  auto filled = fillSecureRandom(bytes);
  if (!filled) return fail(filled.error());
  // Z85 turns every 4 bytes into 5 characters, so 16 bytes give the 20 of kTextLength.
  auto text = z85::encode(bytes);
  if (!text) return fail(text.error());
  return BridgeKey(std::move(text).value());
}

Result<BridgeKey> BridgeKey::fromText(std::string_view text) {
  if (text.size() != kTextLength || !z85::decode(text)) return fail("not a Z85 key of 16 bytes");
  return BridgeKey(std::string(text));
}

bool BridgeKey::matches(std::string_view candidate) const {
  return constantTimeEquals(bytesOf(text_), bytesOf(candidate));
}

}  // namespace dovra::bridge
