/*
 * Words the reasons that the typed decoders give when a JSON value does not fit: typeMismatch()
 * picks the prefix and describeJson() names the value found.
 */
#include "kernel/json_decode.h"

namespace dovra {

std::string describeJson(const nlohmann::json& value) {
  switch (value.type()) {
    case nlohmann::json::value_t::null:
      return "null";
    case nlohmann::json::value_t::boolean:
      return value.get<bool>() ? "boolean `true`" : "boolean `false`";
    case nlohmann::json::value_t::number_integer:
    case nlohmann::json::value_t::number_unsigned:
      return "integer `" + value.dump() + "`";
    case nlohmann::json::value_t::number_float:
      return "floating point `" + value.dump() + "`";
    case nlohmann::json::value_t::string:
      // dump() adds the quotes and escapes, giving string "x".
      return "string " + value.dump();
    case nlohmann::json::value_t::array:
      return "sequence";
    case nlohmann::json::value_t::object:
      return "map";
    case nlohmann::json::value_t::binary:
      return "byte array";
    case nlohmann::json::value_t::discarded:
      break;
  }
  return "unknown value";
}

std::string typeMismatch(const nlohmann::json& value, std::string_view expected) {
  // A number of the right kind that does not fit is a wrong value, not a wrong type.
  bool isNumber = value.is_number();
  // The test goes by the decoders' wording, so rephrasing "a signed integer" there can change the
  // prefix. For uint8_t, 300 gives "invalid value: integer `300`, expected an unsigned integer",
  // while 1.5 gives "invalid type: floating point `1.5`, expected an unsigned integer".
  bool expectedNumber = expected.find("integer") != std::string_view::npos ||
                        expected.find("number") != std::string_view::npos;
  std::string text = (isNumber && expectedNumber && !value.is_number_float()) ? "invalid value: "
                                                                              : "invalid type: ";
  text += describeJson(value);
  text += ", expected ";
  text += expected;
  return text;
}

}  // namespace dovra
