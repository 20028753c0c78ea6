// WebKit's sandbox for the web content processes (bubblewrap: private mount namespace,
// seccomp filter, D-Bus through xdg-dbus-proxy). It is turned on before the first web
// process starts, when this system can provide it; when it cannot (bubblewrap or the proxy
// missing, user namespaces not permitted, a proxy that cannot start), web content runs
// without it and the program says so once on standard error, rather than have every web
// process fail to start or WebKit end the program.
#pragma once

#include <gio/gio.h>
#include <webkit2/webkit2.h>

#include <optional>
#include <string>

#include "platform/gtk/dbus_proxy_trial.h"
#include "platform/gtk/gobject_ref.h"
#include "support/result.h"

namespace dovra::gtk {

// The programs WebKitGTK runs its sandbox with, at the paths its build names.
inline constexpr const char* kBubblewrap = "/usr/bin/bwrap";
inline constexpr const char* kDbusProxy = "/usr/bin/xdg-dbus-proxy";

// Whether WebKit's sandbox can work here: bubblewrap can make the namespaces a web process
// needs (it runs a trivial program in them), and the D-Bus proxy starts the way WebKit
// starts it (DbusProxyTrial). Both checks start when the probe is made and run beside the
// program's start-up; outcome() waits for them (once; later calls return the same answer).
class SandboxProbe {
 public:
  SandboxProbe();
  // Nothing when the sandbox can be had, else why not, in a few words.
  const Status& outcome();

 private:
  Status namespacesOutcome();

  GObjectRef<GSubprocess> namespaces_;
  std::optional<DbusProxyTrial> proxy_;
  std::optional<Status> outcome_;
};

// Turns the sandbox on for `context` when `available` holds; otherwise writes the one line
// that says web content runs without the sandbox, and why. Call before the context's first
// web process. No path is added to the sandbox: what WebKit shows a web process (the system
// read-only, the web extensions directory, the site data) is all the pages need here.
void applyWebSandbox(WebKitWebContext* context, const Status& available,
                     const std::string& productName);

}  // namespace dovra::gtk
