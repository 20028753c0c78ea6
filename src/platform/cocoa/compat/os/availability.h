// Compile check only: Apple's API_AVAILABLE, for the one platform the backend targets, so
// the declarations in compat/ read as Apple's SDK writes them: API_AVAILABLE(macos(11.3))
// is __attribute__((availability(macos, introduced = 11.3))).
#pragma once

#define DOVRA_COMPAT_AVAILABLE_macos(version) \
  __attribute__((availability(macos, introduced = version)))
#define API_AVAILABLE(platform) DOVRA_COMPAT_AVAILABLE_##platform
