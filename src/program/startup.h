// Start-up from the settings on: build the compiled-in context on a thread of its own,
// build the application, run the event loop. Fatal failures end the process with 101.
#pragma once

#include <functional>
#include <memory>
#include <string_view>

#include "kernel/app_builder.h"
#include "kernel/process_exit.h"

namespace dovra {

inline constexpr size_t kSettingsThreadStack = 8 * 1024 * 1024;

using ContextBuilder = std::function<Result<CompiledContext>()>;

// Runs `build` on a thread named "gen-settings" with an 8 MiB stack while the calling
// thread waits. If the thread cannot be created, or `build` fails, the process ends with
// status 101 after a message. If `build` ends abnormally (throws), the thread reports the
// failure, the caller writes one line saying so and the process ends at once with 101.
std::shared_ptr<const CompiledContext> buildContextOnOwnThread(const ContextBuilder& build);

// Builds the settings, then the application, then runs its event loop; returns the exit
// status of the loop (0 for a normal end).
int startApplication(const AppBuilder& builder, const ContextBuilder& buildContext,
                     const PlatformFactory& makePlatform, const ShellParts& parts,
                     ProcessEnvironment environment, RunCallback runCallback);

}  // namespace dovra
