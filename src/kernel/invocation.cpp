#include "kernel/invocation.h"

#include <algorithm>
#include <cctype>

namespace dovra {

std::optional<std::string> Invocation::header(std::string_view name) const {
  auto sameName = [name](const std::string& candidate) {
    return std::equal(
        candidate.begin(), candidate.end(), name.begin(), name.end(),
        [](unsigned char a, unsigned char b) { return std::tolower(a) == std::tolower(b); });
  };
  for (const auto& [key, value] : headers) {
    if (sameName(key)) return value;
  }
  return std::nullopt;
}

std::string Invocation::invalidArgs(std::string_view key, std::string_view reason) const {
  std::string text = "invalid args `";
  text += key;
  text += "` for command `";
  text += command;
  text += "`: ";
  text += reason;
  return text;
}

std::string Invocation::missingKeyReason(std::string_view key) const {
  std::string text = "command ";
  text += command;
  text += " missing required key ";
  text += key;
  return text;
}

std::string Invocation::bytesPayloadReason(std::string_view key) const {
  std::string text = "command ";
  text += command;
  text += " expected a value for key ";
  text += key;
  text += " but the IPC call used a bytes payload";
  return text;
}

void Invocation::settle(CommandOutcome outcome) {
  if (settled_.exchange(true)) return;
  if (responder_) responder_->respond(std::move(outcome));
}

}  // namespace dovra
