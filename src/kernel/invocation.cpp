/*
 * Composes the error texts for arguments that cannot be decoded and passes a call's outcome to its
 * responder once.
 */
#include "kernel/invocation.h"

namespace dovra {

std::optional<std::string> Invocation::header(std::string_view name) const {
  return findHeader(headers, name);
}

// A missing "title" for notify reads: invalid args `title` for command `notify`: command notify
// missing required key title.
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
  // The atomic exchange lets one of several racing threads through. With a null responder the call
  // still counts as settled and the outcome is dropped.
  if (settled_.exchange(true)) return;
  if (responder_) responder_->respond(std::move(outcome));
}

}  // namespace dovra
