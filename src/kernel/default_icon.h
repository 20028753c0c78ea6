// The default window icon: 32 by 32 pixels, 8-bit RGBA, row-major, fully opaque; the
// product's wordmark in blue on white. Compiled in as raw pixels.
#pragma once

#include "kernel/settings.h"

namespace dovra {

const WindowIcon& defaultWindowIcon();

}  // namespace dovra
