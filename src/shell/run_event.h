// Run events: what the event loop offers to every service, in service-list order, and
// then to the run callback.
#pragma once

#include <string>
#include <vector>

#include "platform/platform.h"
#include "url/url.h"

namespace dovra {

enum class WindowEventKind { Focused, Blurred, CloseRequested, Destroyed, Drag, WebContentTerminated };

struct RunEvent {
  enum class Kind { Ready, Opened, Window, MenuAction, ExitRequested, Exit };
  Kind kind = Kind::Ready;
  std::vector<url::Url> urls;  // Opened: the links the system delivered, in order
  std::string windowLabel;     // Window
  WindowEventKind windowEvent = WindowEventKind::Focused;
  platform::DragEvent drag;  // Window + Drag
  int menuAction = 0;        // MenuAction
};

}  // namespace dovra
