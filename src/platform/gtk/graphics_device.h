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

// An environment variable GTK or WebKit reads, and the value that switches a feature off.
struct EnvironmentSwitch {
  const char* variable;
  const char* value;
};

// Without a graphics device nothing in this process draws with GL: the window shows the
// web process's image. Yet three checks would start GL here, each on the main thread before
// the first web process could start; whichever runs first loads Mesa's software driver and
// libLLVM (some 100-200 ms, and some 25 MiB of memory for good). Each is told the truth
// instead, through the switch its library reads:
//
// GTK picks its GL visuals when it opens an X11 display, by starting GLX (unless an earlier
// GTK program left its pick on that display).
inline constexpr EnvironmentSwitch kGtkGlOff{"GDK_GL", "disable"};
// WebKit checks for its DMA-BUF renderer, which only carries composited frames, when its web
// context is made.
inline constexpr EnvironmentSwitch kDmabufRendererOff{"WEBKIT_DISABLE_DMABUF_RENDERER", "1"};
// WebKit asks EGL for the render node to hand its web processes when it starts the first of
// them, unless it is given one, and keeps the answer. A node that does not exist (and that
// only the system could make, under /dev) tells it there is none. That first web process,
// started within the same call, inherits the variable too; drawing without compositing, it
// opens no node either way.
inline constexpr EnvironmentSwitch kNoRenderNode{"WEBKIT_WEB_RENDER_DEVICE_FILE", "/dev/dri/none"};

// Sets a switch while alive, unless the user set that variable (their value stands either
// way), and removes it again: make it around the one call that reads it, so that no process
// started later (web processes, programs opened for the user) inherits it.
class SwitchWhileAlive {
 public:
  // `on` false: does nothing.
  SwitchWhileAlive(EnvironmentSwitch which, bool on);
  ~SwitchWhileAlive();
  SwitchWhileAlive(const SwitchWhileAlive&) = delete;
  SwitchWhileAlive& operator=(const SwitchWhileAlive&) = delete;

 private:
  const char* variable_;
  bool set_ = false;  // by this object, so it undoes it
};

}  // namespace dovra::gtk
