// Host parsing and serialization (domains, IPv4, IPv6, opaque hosts).
#pragma once

#include <array>
#include <cstdint>
#include <optional>
#include <string>
#include <string_view>

#include "url/url.h"

namespace dovra::url::detail {

using IPv6Address = std::array<uint16_t, 8>;

// The host parser: on success sets `kind` and appends the serialized host to `out`.
// `isOpaque` is set for non-special URLs. `input` must be valid UTF-8.
bool parseHost(std::string_view input, bool isOpaque, HostKind& kind, std::string& out);

// The IPv4 parser on an ASCII domain; nullopt is failure.
std::optional<uint32_t> parseIPv4(std::string_view input);
// Whether the last label of `domain` is a number, so that the domain must be read as IPv4.
bool endsInANumber(std::string_view domain);
void serializeIPv4(uint32_t address, std::string& out);

// The IPv6 parser on the text between the brackets; nullopt is failure.
std::optional<IPv6Address> parseIPv6(std::string_view input);
// The IPv6 serializer (without brackets): lower-case hex, longest zero run compressed.
void serializeIPv6(const IPv6Address& address, std::string& out);

// Domain to ASCII, appending the result to `out`; false on failure.
bool domainToAsciiInto(std::string_view domain, bool beStrict, std::string& out);

}  // namespace dovra::url::detail
