#include "platform/gtk/web_sandbox.h"

#include <unistd.h>

#include <cstdio>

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

}  // namespace

SandboxProbe::SandboxProbe() {
  for (const char* program : {kBubblewrap, kDbusProxy}) {
    if (access(program, X_OK) != 0) {
      outcome_ = fail(std::string(program) + " is missing");
      return;
    }
  }
  GErrorPtr error;
  namespaces_ = GObjectRef<GSubprocess>::adopt(g_subprocess_newv(
      kProbeArguments,
      GSubprocessFlags(G_SUBPROCESS_FLAGS_STDOUT_SILENCE | G_SUBPROCESS_FLAGS_STDERR_PIPE),
      GErrorOut(error)));
  if (!namespaces_) {
    outcome_ = fail(std::string(kBubblewrap) + " cannot run: " + error->message);
    return;
  }
  proxy_.emplace(kBubblewrap, kDbusProxy);
}

const Status& SandboxProbe::outcome() {
  if (outcome_) return *outcome_;
  Status namespaces = namespacesOutcome();
  // Without the namespaces the proxy's answer does not matter: that reason is the one to fix.
  outcome_ = namespaces ? proxy_->outcome() : namespaces;
  proxy_.reset();
  return *outcome_;
}

Status SandboxProbe::namespacesOutcome() {
  gchar* errors = nullptr;
  GErrorPtr error;
  g_subprocess_communicate_utf8(namespaces_.get(), nullptr, nullptr, nullptr, &errors,
                                GErrorOut(error));
  std::string said = takeString(errors);
  bool made = !error && g_subprocess_get_if_exited(namespaces_.get()) &&
              g_subprocess_get_exit_status(namespaces_.get()) == 0;
  namespaces_.reset();
  if (error) return fail(std::string(kBubblewrap) + " did not finish: " + error->message);
  if (!made) {
    return fail(std::string(kBubblewrap) + " cannot make the sandbox here: " +
                (said.empty() ? "it failed" : firstLine(said.c_str())));
  }
  return {};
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
