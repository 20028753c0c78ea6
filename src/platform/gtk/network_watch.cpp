/*
 * Wraps the default monitor, fetched lazily by whichever of available and watch runs first.
 */
#include "platform/gtk/network_watch.h"

#include <utility>

namespace dovra::gtk {

NetworkWatch::~NetworkWatch() {
  // The monitor outlives this object, so a handler left connected would be called with a dangling
  // pointer.
  if (handler_ != 0 && monitor_) g_signal_handler_disconnect(monitor_.get(), handler_);
}

// The default monitor is made on first use, on the main thread, so its signals come there.
GNetworkMonitor* NetworkWatch::monitor() const {
  if (!monitor_) monitor_ = GObjectRef<GNetworkMonitor>::share(g_network_monitor_get_default());
  return monitor_.get();
}

bool NetworkWatch::available() const {
  GNetworkMonitor* network = monitor();
  // With no monitor the network counts as present.
  return !network || g_network_monitor_get_network_available(network);
}

void NetworkWatch::watch(std::function<void(bool available)> changed) {
  changed_ = std::move(changed);
  GNetworkMonitor* network = monitor();
  // Connected once; a later watch only swaps `changed_`, so no change is reported twice.
  if (network && handler_ == 0)
    handler_ = g_signal_connect(network, "network-changed", G_CALLBACK(onNetworkChanged), this);
}

void NetworkWatch::onNetworkChanged(GNetworkMonitor*, gboolean available, gpointer self) {
  auto* watch = static_cast<NetworkWatch*>(self);
  if (watch->changed_) watch->changed_(available != FALSE);
}

}  // namespace dovra::gtk
