// The program: its services in their fixed order, its setup hook, the shell's own parts,
// and the entry point that starts it all.
#pragma once

#include <string>
#include <vector>

#include "kernel/app_builder.h"

namespace dovra {

// Registers "single-instance", "opener", "deep-link", "notification" and "oauth-bridge",
// in this order, and sets the setup hook. Ends the process with "valid plugin" (101) if
// the "oauth-bridge" service cannot be built.
void configureProgram(AppBuilder& builder);

// The default menu, the shell's own services ("path", "event", "window", "webview",
// "app", "resources", "image", "menu") and the script bridge.
ShellParts shellParts();

// Runs the program to its end and returns the exit status; `args` is the command line,
// program path first. Start-up failures end the process with status 101.
int runProgram(std::vector<std::string> args, const PlatformFactory& makePlatform);

}  // namespace dovra
