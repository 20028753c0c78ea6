// Every way the dovra process ends, in one place.
//
// - Normally: `App::exit(status)` (Quit, the last window closed, a termination signal, a
//   later launch that handed its arguments over) ends the event loop, and the program's
//   `main` returns the loop's status, 0 unless a service asked for another.
// - On macOS, a termination AppKit handles (the Quit item, Command-Q, the Dock's Quit, a
//   logout, restart or shutdown): the exit event is delivered from inside the loop
//   (`ApplicationDelegate::onTerminate`), then AppKit ends the process with status 0 and
//   `main` does not return. The exit event comes once however the run ends.
// - At start-up, on a fault that leaves nothing to run (the compiled-in settings do not
//   build, the settings thread cannot start, a service cannot be built, the bridge has no
//   key): `fatal(message)`, one line on standard error and status 101.
// - When the settings thread itself ends abnormally: one line and `std::_Exit(101)` at once,
//   since the state it leaves behind cannot be trusted to run destructors.
// - On a program defect (a service's required state was never stored): `fatal` too.
//
// Children started to open something (services/launcher.cpp) end with `_exit`, 127 when
// the program cannot be run; they never return into this process's code.
#pragma once

#include <string_view>

namespace dovra {

inline constexpr int kStartupFailureStatus = 101;

// Writes `message` and a newline to standard error and ends the process with status 101.
[[noreturn]] void fatal(std::string_view message);

// Ends the process with status 101 at once, after `message` and a newline on standard
// error, running no destructors and no exit handlers.
[[noreturn]] void fatalAtOnce(std::string_view message);

}  // namespace dovra
