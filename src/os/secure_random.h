// Bytes from the operating system's secure random source (getrandom on Linux,
// getentropy on macOS). Never falls back to a weaker source.
#pragma once

#include <cstdint>
#include <span>

#include "support/result.h"

namespace dovra {

Status fillSecureRandom(std::span<uint8_t> out);

// Compares two byte strings in time that depends only on their lengths, so that a
// secret compared against outside input leaks nothing through timing.
bool constantTimeEquals(std::span<const uint8_t> a, std::span<const uint8_t> b);

}  // namespace dovra
