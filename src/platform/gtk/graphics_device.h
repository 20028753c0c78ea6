// Whether the system has a graphics processor for the web views to draw with.
//
// Without one, every GL context WebKit makes is Mesa's software rasterizer: compositing the
// page "in hardware" then means emulating a GPU on the CPU, which costs the web process
// tens of MiB and its start-up time for nothing a user can see. WebKit draws such a page
// faster and smaller without compositing (WebGL still works, on the same software GL).
#pragma once

#include <filesystem>

namespace dovra::gtk {

// A DRM render node (`dri/renderD*`: every Mesa driver, and NVIDIA's with its DRM module)
// or NVIDIA's own device node under `devices`.
bool hasGraphicsDevice(const std::filesystem::path& devices = "/dev");

}  // namespace dovra::gtk
