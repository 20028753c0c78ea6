// The portable menu model as the application's NSMenu bar. Objective-C++ only; main thread.
#pragma once

#import <AppKit/AppKit.h>

#include "platform/menu_model.h"
#include "support/result.h"

namespace dovra::platform::cocoa {

// Builds the menu bar, installs it as the application's main menu and hands the system its
// Services, Windows and Help menus. The About item sends `showAboutPanel:` to `aboutTarget`;
// every other item sends its standard action along the responder chain. Fails when the
// model lacks the Window or Help submenu.
Status installMainMenu(const MenuModel& model, id aboutTarget);

}  // namespace dovra::platform::cocoa
