// Typed decoding of JSON command arguments, with readable reasons on mismatch.
// `decodeJson<T>` accepts exactly the JSON type of T: a string for std::string, a boolean
// for bool, an integer in range for integer types, any number for double; std::optional<T>
// also accepts null; std::vector<T> an array of T; nlohmann::json anything.
#pragma once

#include <cstdint>
#include <limits>
#include <optional>
#include <string>
#include <type_traits>
#include <vector>

#include <nlohmann/json.hpp>

#include "support/result.h"

namespace dovra {

template <typename T>
struct IsOptional : std::false_type {};
template <typename T>
struct IsOptional<std::optional<T>> : std::true_type {};

// A short description of a JSON value for error texts: `string "x"`, `integer 5`, `null`...
std::string describeJson(const nlohmann::json& value);
std::string typeMismatch(const nlohmann::json& value, std::string_view expected);

template <typename T>
struct JsonDecoder;

template <typename T>
Result<T> decodeJson(const nlohmann::json& value) {
  return JsonDecoder<T>::decode(value);
}

template <>
struct JsonDecoder<nlohmann::json> {
  static Result<nlohmann::json> decode(const nlohmann::json& value) { return value; }
};

template <>
struct JsonDecoder<std::string> {
  static Result<std::string> decode(const nlohmann::json& value) {
    if (!value.is_string()) return fail(typeMismatch(value, "a string"));
    return value.get<std::string>();
  }
};

template <>
struct JsonDecoder<bool> {
  static Result<bool> decode(const nlohmann::json& value) {
    if (!value.is_boolean()) return fail(typeMismatch(value, "a boolean"));
    return value.get<bool>();
  }
};

template <>
struct JsonDecoder<double> {
  static Result<double> decode(const nlohmann::json& value) {
    if (!value.is_number()) return fail(typeMismatch(value, "a number"));
    return value.get<double>();
  }
};

template <typename T>
requires(std::is_integral_v<T> && !std::is_same_v<T, bool>) struct JsonDecoder<T> {
  static Result<T> decode(const nlohmann::json& value) {
    const char* expected = std::is_signed_v<T> ? "a signed integer" : "an unsigned integer";
    if (value.is_number_unsigned()) {
      auto n = value.get<uint64_t>();
      if (n > static_cast<uint64_t>(std::numeric_limits<T>::max()))
        return fail(typeMismatch(value, expected));
      return static_cast<T>(n);
    }
    if (value.is_number_integer()) {
      auto n = value.get<int64_t>();
      if (n < static_cast<int64_t>(std::numeric_limits<T>::min()) ||
          (n > 0 &&
           static_cast<uint64_t>(n) > static_cast<uint64_t>(std::numeric_limits<T>::max())))
        return fail(typeMismatch(value, expected));
      return static_cast<T>(n);
    }
    return fail(typeMismatch(value, expected));
  }
};

template <typename T>
struct JsonDecoder<std::optional<T>> {
  static Result<std::optional<T>> decode(const nlohmann::json& value) {
    if (value.is_null()) return std::optional<T>{};
    auto inner = decodeJson<T>(value);
    if (!inner) return fail(inner.error());
    return std::optional<T>(std::move(inner).value());
  }
};

template <typename T>
struct JsonDecoder<std::vector<T>> {
  static Result<std::vector<T>> decode(const nlohmann::json& value) {
    if (!value.is_array()) return fail(typeMismatch(value, "a sequence"));
    std::vector<T> out;
    out.reserve(value.size());
    for (const auto& element : value) {
      auto decoded = decodeJson<T>(element);
      if (!decoded) return fail(decoded.error());
      out.push_back(std::move(decoded).value());
    }
    return out;
  }
};

}  // namespace dovra
