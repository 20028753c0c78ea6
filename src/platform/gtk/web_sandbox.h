// WebKit's sandbox for the web content processes (bubblewrap: private mount namespace,
// seccomp filter, D-Bus through xdg-dbus-proxy). It is turned on before the first web
// process starts, when this system can provide it; when it cannot (bubblewrap or the proxy
// missing, user namespaces not permitted, a proxy that cannot start), web content runs
// without it and the program says so once on standard error, rather than have every web
// process fail to start or WebKit end the program.
#pragma once

#include <gio/gio.h>
#include <webkit2/webkit2.h>

#include <string>
#include <thread>

#include "platform/gtk/gobject_ref.h"
#include "support/result.h"

namespace dovra::gtk {

// The programs WebKitGTK runs its sandbox with, at the paths its build names.
inline constexpr const char* kBubblewrap = "/usr/bin/bwrap";
inline constexpr const char* kDbusProxy = "/usr/bin/xdg-dbus-proxy";

// Whether WebKit's sandbox can work here: bubblewrap can make the namespaces a web process
// needs (it runs a trivial program in them), and the D-Bus proxy starts the way WebKit
// starts it (DbusProxyTrial). The checks run on a thread of their own, started when the
// probe is made, beside the program's start-up, which then spends no time on them, not even
// on starting their programs; outcome() waits for them (once; later calls return the same
// answer). A probe that goes unasked cuts the checks short.
class SandboxProbe {
 public:
  SandboxProbe();
  ~SandboxProbe();
  SandboxProbe(const SandboxProbe&) = delete;
  SandboxProbe& operator=(const SandboxProbe&) = delete;

  // Nothing when the sandbox can be had, else why not, in a few words.
  const Status& outcome();

 private:
  GObjectRef<GCancellable> cancel_;
  Status found_;  // written by the checks' thread, read once it has ended
  std::thread checks_;
};

// Turns the sandbox on for `context` when `available` holds; otherwise writes the one line
// that says web content runs without the sandbox, and why. Call before the context's first
// web process. No path is added to the sandbox: what WebKit shows a web process (the system
// read-only, the web extensions directory, the site data) is all the pages need here.
void applyWebSandbox(WebKitWebContext* context, const Status& available,
                     const std::string& productName);

}  // namespace dovra::gtk
