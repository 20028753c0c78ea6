// A trial start of xdg-dbus-proxy the way WebKitGTK starts it for a sandboxed web process:
// inside bubblewrap, seeing of the system what WebKit lets it see (/etc, the library
// directories, the proxy itself), its options read from a descriptor (--args), and asked to
// write a byte on another descriptor once it listens (--fd), which WebKit waits for. It
// serves a throw-away socket in a private temporary directory and is never connected to.
// The trial starts when made; outcome() waits for the sign within platform::
// DbusProxyTrialRule's limit, or until `cancel` is cancelled. The proxy is ended and its
// directory removed then, or at the latest when the trial goes.
#pragma once

#include <gio/gio.h>

#include <optional>
#include <string>

#include "platform/dbus_proxy_trial_rule.h"
#include "platform/gtk/gobject_ref.h"
#include "platform/gtk/temporary_directory.h"
#include "support/result.h"

namespace dovra::gtk {

class DbusProxyTrial {
 public:
  // `bubblewrap` and `proxy`: the programs at the paths WebKit runs them from.
  DbusProxyTrial(const char* bubblewrap, const char* proxy, GCancellable* cancel);
  ~DbusProxyTrial();
  DbusProxyTrial(const DbusProxyTrial&) = delete;
  DbusProxyTrial& operator=(const DbusProxyTrial&) = delete;

  // Nothing when WebKit can start the proxy here, else why not. Waits once; later calls
  // return the same answer.
  const Status& outcome();

 private:
  platform::DbusProxyTrialRule::Trial await();
  // Whether `fd` has something to read, or its end, before the rule's limit (and before the
  // trial is cancelled).
  bool readableInTime(int fd) const;
  // Ends bubblewrap, with the proxy, if it is still running, and reaps it.
  void stop();
  // stop(), then lets go of the descriptors and removes the directory.
  void end();

  std::string proxy_;
  platform::DbusProxyTrialRule rule_;
  GObjectRef<GCancellable> cancel_;
  int cancelled_;  // readable once `cancel_` is cancelled (-1: no cancellable)
  std::optional<TemporaryDirectory> directory_;  // declared before the child: removed after
  GObjectRef<GSubprocess> child_;                // bubblewrap, with the proxy inside
  GObjectRef<GInputStream> readySign_;           // where the proxy writes its byte
  std::optional<Status> outcome_;
};

}  // namespace dovra::gtk
