// "plugin:window|request_user_attention": asks the system to draw the user's attention to
// the application (the Dock icon bounces; on Linux the window's urgency hint is set).
#pragma once

#include <optional>
#include <string>

#include "kernel/invocation.h"
#include "kernel/service.h"
#include "platform/platform.h"

namespace dovra {

// The command's arguments: the window (empty for the calling one) and the kind, absent
// when no request is to be made.
struct AttentionRequest {
  std::string label;
  std::optional<platform::AttentionKind> kind;
};

// Reads `label` and `value`; errors are the "invalid args" texts.
Result<AttentionRequest> readAttentionRequest(const Invocation& invocation);

// The command, for the window service's table (runs on the worker pool).
Command makeRequestUserAttentionCommand();

// `value` as the page writes it: null, or an object whose `type` is "Critical" or
// "Informational" (exactly, with the capital letter).
template <>
struct JsonDecoder<platform::AttentionKind> {
  static Result<platform::AttentionKind> decode(const nlohmann::json& value);
};

}  // namespace dovra
