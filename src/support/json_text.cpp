/*
 * Serialises JSON through one dump call, so string literals get the same UTF-8 repair.
 */
#include "support/json_text.h"

namespace dovra {

std::string jsonText(const nlohmann::json& value) {
  return value.dump(-1, ' ', false, nlohmann::json::error_handler_t::replace);
}

std::string jsonStringLiteral(std::string_view text) {
  return jsonText(nlohmann::json(std::string(text)));
}

}  // namespace dovra
