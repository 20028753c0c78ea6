// The secure random source on Linux: getrandom, which blocks only until the kernel's pool
// has been seeded once after boot.
#include <sys/random.h>

#include <cerrno>
#include <cstring>
#include <string>

#include "os/secure_random.h"

namespace dovra {

Status fillSecureRandom(std::span<uint8_t> out) {
  size_t filled = 0;
  while (filled < out.size()) {
    ssize_t got = getrandom(out.data() + filled, out.size() - filled, 0);
    if (got < 0) {
      if (errno == EINTR) continue;
      return fail(std::string("getrandom failed: ") + std::strerror(errno));
    }
    filled += static_cast<size_t>(got);
  }
  return {};
}

}  // namespace dovra
