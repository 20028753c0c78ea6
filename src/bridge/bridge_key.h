// The per-launch key: 16 bytes from the OS secure random source, Z85-encoded to 20
// characters. It is placed only in the transport script's closure and travels with every
// call; calls without it are dropped. Its text is never logged.
#pragma once

#include <array>
#include <cstdint>
#include <string>
#include <string_view>

#include "support/result.h"

namespace dovra::bridge {

class BridgeKey {
 public:
  static constexpr size_t kBytes = 16;
  static constexpr size_t kTextLength = 20;

  static Result<BridgeKey> generate();
  // A key with a known text, for tests.
  static Result<BridgeKey> fromText(std::string_view text);

  // For embedding into the transport script only.
  const std::string& text() const { return text_; }

  // Compared in constant time (for a candidate of the right length).
  bool matches(std::string_view candidate) const;

 private:
  explicit BridgeKey(std::string text) : text_(std::move(text)) {}
  std::string text_;
};

}  // namespace dovra::bridge
