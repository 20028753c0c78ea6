// The secure random source on macOS: getentropy, at most 256 bytes a call.
#include <sys/random.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <cstring>
#include <string>

#include "os/secure_random.h"

namespace dovra {

Status fillSecureRandom(std::span<uint8_t> out) {
  size_t filled = 0;
  while (filled < out.size()) {
    size_t chunk = std::min<size_t>(out.size() - filled, 256);
    if (getentropy(out.data() + filled, chunk) != 0)
      return fail(std::string("getentropy failed: ") + std::strerror(errno));
    filled += chunk;
  }
  return {};
}

}  // namespace dovra
