// Whether the system has a graphics processor for the web views to draw with.
//
// Without one, every GL context WebKit makes is Mesa's software rasterizer: compositing the
// page "in hardware" then means emulating a GPU on the CPU, which costs the web process
// tens of MiB and its start-up time for nothing a user can see. WebKit draws such a page
// faster and smaller without compositing (WebGL still works, on the same software GL).
#pragma once

#include <filesystem>
#include <optional>

namespace dovra::gtk {

// A DRM render node (`dri/renderD*`: every Mesa driver, and NVIDIA's with its DRM module)
// or NVIDIA's own device node under `devices`.
bool hasGraphicsDevice(const std::filesystem::path& devices = "/dev");

// WebKit's DMA-BUF renderer hands composited frames from the web process to the window.
// Without a graphics device nothing is composited, yet WebKit checks for that renderer when
// its web context is made, and the check starts EGL and Mesa's software driver in this
// process (loading libLLVM: some 150-200 ms) before any web process can be started. Told not
// to use the renderer, WebKit starts GL only when the window is first drawn, which happens
// while the web process starts.
//
// While alive, this tells WebKit so through its documented WEBKIT_DISABLE_DMABUF_RENDERER,
// unless the user set that variable: make it around the web context's creation only, so
// that no process started later (web processes, programs opened for the user) inherits it.
class DmabufRendererOffWhileAlive {
 public:
  static constexpr const char* kVariable = "WEBKIT_DISABLE_DMABUF_RENDERER";
  // `off` false: does nothing.
  explicit DmabufRendererOffWhileAlive(bool off);
  ~DmabufRendererOffWhileAlive();
  DmabufRendererOffWhileAlive(const DmabufRendererOffWhileAlive&) = delete;
  DmabufRendererOffWhileAlive& operator=(const DmabufRendererOffWhileAlive&) = delete;

 private:
  bool set_ = false;  // by this object, so it undoes it
};

}  // namespace dovra::gtk
