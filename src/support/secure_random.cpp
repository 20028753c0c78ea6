/*
 * Fills buffers from the operating system's random source and compares byte strings without
 * stopping at the first difference.
 */
#include "support/secure_random.h"

#include <algorithm>
#include <cerrno>
#include <cstring>
#include <string>

#if defined(__linux__) || defined(__APPLE__)
#include <sys/random.h>  // getrandom on Linux; getentropy on macOS
#endif
#include <unistd.h>

namespace dovra {

Status fillSecureRandom(std::span<uint8_t> out) {
  size_t filled = 0;
  while (filled < out.size()) {
#if defined(__linux__)
    // May deliver fewer bytes than asked for, so the loop advances by what came and requests the
    // rest.
    ssize_t got = getrandom(out.data() + filled, out.size() - filled, 0);
    if (got < 0) {
      // Interrupted before delivering anything: `filled` is unchanged, so the same request is
      // repeated.
      if (errno == EINTR) continue;
      return fail(std::string("getrandom failed: ") + std::strerror(errno));
    }
    filled += static_cast<size_t>(got);
#else
    size_t chunk = std::min<size_t>(out.size() - filled, 256);  // getentropy's limit
    if (getentropy(out.data() + filled, chunk) != 0)
      return fail(std::string("getentropy failed: ") + std::strerror(errno));
    filled += chunk;
#endif
  }
  return {};
}

bool constantTimeEquals(std::span<const uint8_t> a, std::span<const uint8_t> b) {
  if (a.size() != b.size()) return false;
  // volatile keeps the compiler from turning the loop into an early-exit comparison.
  volatile uint8_t difference = 0;
  // One differing bit anywhere leaves the result nonzero, and the loop runs over the full length
  // wherever it lies.
  for (size_t i = 0; i < a.size(); ++i) difference = difference | (a[i] ^ b[i]);
  return difference == 0;
}

}  // namespace dovra
