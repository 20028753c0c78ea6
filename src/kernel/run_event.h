// Run events: what the event loop offers to every service, in service-list order, and
// then to the run callback.
#pragma once

#include <string>
#include <vector>

#include "platform/platform.h"
#include "url/url.h"

namespace dovra {

enum class WindowEventKind {
  Focused,
  Blurred,
  CloseRequested,
  Destroyed,
  Drag,
  WebContentTerminated,  // the content process ended by itself; nothing was done about it
  BecameUnresponsive,    // the content process stopped answering
  BecameResponsive,      // ... and answers again
  LoadFailed,            // a main-frame load failed (`loadFailure`)
  PageCommitted,         // the main frame committed a document other than the failed-load page
};

struct RunEvent {
  enum class Kind { Ready, Opened, Window, MenuAction, ExitRequested, Exit };
  Kind kind = Kind::Ready;
  std::vector<url::Url> urls;  // Opened: the links the system delivered, in order
  std::string windowLabel;     // Window
  WindowEventKind windowEvent = WindowEventKind::Focused;
  platform::DragEvent drag;           // Window + Drag
  int menuAction = 0;                 // MenuAction
  platform::LoadFailure loadFailure;  // Window + LoadFailed; Window + PageCommitted: its url

  static RunEvent of(Kind kind) {
    RunEvent event;
    event.kind = kind;
    return event;
  }
  static RunEvent ofWindow(std::string label, WindowEventKind windowEvent) {
    RunEvent event = of(Kind::Window);
    event.windowLabel = std::move(label);
    event.windowEvent = windowEvent;
    return event;
  }
};

}  // namespace dovra
