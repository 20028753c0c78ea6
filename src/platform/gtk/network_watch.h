// The system's view of the network, from GIO's default GNetworkMonitor: whether a network
// is there, and a listener told whenever that changes ("network-changed").
#pragma once

#include <gio/gio.h>

#include <functional>

#include "platform/gtk/gobject_ref.h"

namespace dovra::gtk {

class NetworkWatch {
 public:
  NetworkWatch() = default;
  ~NetworkWatch();
  NetworkWatch(const NetworkWatch&) = delete;
  NetworkWatch& operator=(const NetworkWatch&) = delete;

  bool available() const;
  // Replaces the listener; it runs on the main thread, which must be the calling one.
  void watch(std::function<void(bool available)> changed);

 private:
  static void onNetworkChanged(GNetworkMonitor*, gboolean available, gpointer self);
  GNetworkMonitor* monitor() const;

  mutable GObjectRef<GNetworkMonitor> monitor_;
  gulong handler_ = 0;
  std::function<void(bool)> changed_;
};

}  // namespace dovra::gtk
