#include "platform/gtk/web_sandbox.h"

#include <unistd.h>

#include <cstdio>

#include "platform/gtk/dbus_proxy_trial.h"
#include "platform/gtk/glib_ptr.h"

namespace dovra::gtk {
namespace {

// The namespaces a sandboxed web process lives in, with a read-only view of the system:
// a new user namespace is the part a system may refuse (unprivileged user namespaces
// turned off, or restricted by a security module).
constexpr const char* kProbeArguments[] = {kBubblewrap,
                                           "--unshare-user",
                                           "--unshare-pid",
                                           "--unshare-ipc",
                                           "--unshare-uts",
                                           "--unshare-net",
                                           "--die-with-parent",
                                           "--ro-bind",
                                           "/",
                                           "/",
                                           "--proc",
                                           "/proc",
                                           "--dev",
                                           "/dev",
                                           "true",
                                           nullptr};

std::string firstLine(const char* text) {
  std::string line = text ? text : "";
  if (auto end = line.find('\n'); end != std::string::npos) line.erase(end);
  return line;
}

// Waits for the namespaces' check to end; what it tells.
Status namespacesOutcome(GSubprocess* child, GCancellable* cancel) {
  gchar* errors = nullptr;
  GErrorPtr error;
  g_subprocess_communicate_utf8(child, nullptr, cancel, nullptr, &errors, GErrorOut(error));
  std::string said = takeString(errors);
  if (error) {
    g_subprocess_force_exit(child);
    g_subprocess_wait(child, nullptr, nullptr);
    return fail(std::string(kBubblewrap) + " did not finish: " + error->message);
  }
  if (!g_subprocess_get_if_exited(child) || g_subprocess_get_exit_status(child) != 0) {
    return fail(std::string(kBubblewrap) + " cannot make the sandbox here: " +
                (said.empty() ? "it failed" : firstLine(said.c_str())));
  }
  return {};
}

Status checkSandbox(GCancellable* cancel) {
  for (const char* program : {kBubblewrap, kDbusProxy}) {
    if (access(program, X_OK) != 0) return fail(std::string(program) + " is missing");
  }
  // The proxy first: it takes the longer to be ready.
  DbusProxyTrial proxy(kBubblewrap, kDbusProxy, cancel);
  GErrorPtr error;
  auto namespaces = GObjectRef<GSubprocess>::adopt(g_subprocess_newv(
      kProbeArguments,
      GSubprocessFlags(G_SUBPROCESS_FLAGS_STDOUT_SILENCE | G_SUBPROCESS_FLAGS_STDERR_PIPE),
      GErrorOut(error)));
  if (!namespaces) return fail(std::string(kBubblewrap) + " cannot run: " + error->message);
  Status made = namespacesOutcome(namespaces.get(), cancel);
  // Without the namespaces the proxy's answer does not matter: that reason is the one to fix.
  if (!made) return made;
  return proxy.outcome();
}

}  // namespace

SandboxProbe::SandboxProbe()
    : cancel_(GObjectRef<GCancellable>::adopt(g_cancellable_new())),
      checks_([this] { found_ = checkSandbox(cancel_.get()); }) {}

SandboxProbe::~SandboxProbe() {
  if (!checks_.joinable()) return;
  g_cancellable_cancel(cancel_.get());
  checks_.join();
}

const Status& SandboxProbe::outcome() {
  if (checks_.joinable()) checks_.join();
  return found_;
}

void applyWebSandbox(WebKitWebContext* context, const Status& available,
                     const std::string& productName) {
  if (!available) {
    std::fprintf(stderr,
                 "%s: web pages run WITHOUT WebKit's sandbox: %s. See \"Web pages run without "
                 "the sandbox\" in the README's Troubleshooting.\n",
                 productName.c_str(), available.error().c_str());
    std::fflush(stderr);
    return;
  }
  webkit_web_context_set_sandbox_enabled(context, TRUE);
}

}  // namespace dovra::gtk
