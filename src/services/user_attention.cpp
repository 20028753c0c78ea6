/*
 * Decodes the arguments of the attention command and carries it out: the label is checked on a
 * worker thread, and the window itself is used only on the main thread.
 */
#include "services/user_attention.h"

#include <algorithm>

#include "kernel/app.h"

namespace dovra {

Result<platform::AttentionKind> JsonDecoder<platform::AttentionKind>::decode(
    const nlohmann::json& value) {
  if (!value.is_object())
    return fail(typeMismatch(value, "internally tagged enum UserAttentionType"));
  auto type = value.find("type");
  if (type == value.end()) return fail("missing field `type`");
  if (!type->is_string()) return fail(typeMismatch(*type, "variant identifier"));
  const auto& name = type->get_ref<const std::string&>();
  if (name == "Critical") return platform::AttentionKind::Critical;
  if (name == "Informational") return platform::AttentionKind::Informational;
  return fail("unknown variant `" + name + "`, expected `Critical` or `Informational`");
}

Result<AttentionRequest> readAttentionRequest(const Invocation& invocation) {
  auto label = invocation.arg<std::optional<std::string>>("label");
  if (!label) return fail(label.error());
  auto kind = invocation.arg<std::optional<platform::AttentionKind>>("value");
  if (!kind) return fail(kind.error());
  // A missing label becomes the empty string, so both forms fall back to the calling window in the
  // command below.
  return AttentionRequest{label->value_or(""), *kind};
}

Command makeRequestUserAttentionCommand() {
  return workerCommand([](Invocation& invocation) {
    auto request = readAttentionRequest(invocation);
    if (!request) return invocation.reject(request.error());
    App& app = invocation.app();
    std::string label = request->label.empty() ? invocation.windowLabel : request->label;
    // Checked even when no kind was given, so an unknown label is rejected either way.
    auto labels = app.windowLabels();
    if (std::find(labels.begin(), labels.end(), label) == labels.end())
      return invocation.reject("window not found");
    auto kind = request->kind;
    // Without a kind nothing is posted: an earlier request stays in force.
    if (kind) {
      app.runOnMain([&app, label, kind] {
        // Looked up again because the window may have closed since the label was checked; a null
        // result then makes no request.
        auto* window = app.window(label);
        // The system ignores requests while the user is already looking.
        if (window && !window->isFocused()) window->requestUserAttention(*kind);
      });
    }
    // Success says only that the label was known, not that attention was drawn.
    invocation.resolve(nullptr);
  });
}

}  // namespace dovra
