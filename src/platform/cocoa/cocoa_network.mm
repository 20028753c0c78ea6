#include "platform/cocoa/cocoa_network.h"

#import <Network/Network.h>
#include <dispatch/dispatch.h>

#include <utility>

namespace dovra::platform::cocoa {

struct NetworkPathWatch::State {
  nw_path_monitor_t monitor = nullptr;
  bool available = true;  // until the monitor's first report
  std::function<void(bool)> changed;
};

NetworkPathWatch::NetworkPathWatch() : state_(std::make_shared<State>()) {
  state_->monitor = nw_path_monitor_create();
  // The monitor reports on the main queue: at once with the current path, then on every
  // change. It holds the state weakly, so the watch can go first.
  std::weak_ptr<State> weak = state_;
  nw_path_monitor_set_queue(state_->monitor, dispatch_get_main_queue());
  nw_path_monitor_set_update_handler(state_->monitor, ^(nw_path_t path) {
    auto state = weak.lock();
    if (!state) return;
    bool available = nw_path_get_status(path) == nw_path_status_satisfied;
    bool changed = available != state->available;
    state->available = available;
    if (changed && state->changed) state->changed(available);
  });
  nw_path_monitor_start(state_->monitor);
}

NetworkPathWatch::~NetworkPathWatch() { nw_path_monitor_cancel(state_->monitor); }

bool NetworkPathWatch::available() const { return state_->available; }

void NetworkPathWatch::watch(std::function<void(bool available)> changed) {
  state_->changed = std::move(changed);
}

}  // namespace dovra::platform::cocoa
