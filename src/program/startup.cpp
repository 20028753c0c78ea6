/*
 * Starts the application in a fixed order: the settings are built on a thread of their own, the
 * application is built from them, and then its event loop runs. The two threads share one
 * SettingsJob on the caller's stack. It needs no lock, because the caller reads it only after
 * joining the thread.
 */
#include "program/startup.h"

#include "os/posix.h"

#include <pthread.h>

#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <exception>
#include <optional>
#include <string>

namespace dovra {
namespace {

constexpr const char* kSettingsThreadName = "gen-settings";

// Tells three endings apart: a result holding a context, a result holding an error, and no result
// with endedAbnormally set.
struct SettingsJob {
  const ContextBuilder* build = nullptr;
  std::optional<Result<CompiledContext>> result;
  bool endedAbnormally = false;
};

// The thread's own failure report, written before the thread ends.
void reportAbnormalEnd(const char* what) {
  std::fprintf(stderr, "thread '%s' ended abnormally: %s\n", kSettingsThreadName, what);
  std::fflush(stderr);
}

void* settingsThreadMain(void* argument) {
  auto* job = static_cast<SettingsJob*>(argument);
  os::nameCurrentThread(kSettingsThreadName);
  // An exception leaving a thread's start function would terminate the process, so both handlers
  // turn it into a flag for the caller.
  try {
    job->result.emplace((*job->build)());
  } catch (const std::exception& error) {
    reportAbnormalEnd(error.what());
    job->endedAbnormally = true;
  } catch (...) {
    reportAbnormalEnd("unknown exception");
    job->endedAbnormally = true;
  }
  return nullptr;
}

}  // namespace

std::shared_ptr<const CompiledContext> buildContextOnOwnThread(const ContextBuilder& build) {
  SettingsJob job;
  job.build = &build;
  pthread_attr_t attributes;
  pthread_attr_init(&attributes);
  int rc = pthread_attr_setstacksize(&attributes, kSettingsThreadStack);
  pthread_t thread;
  // Skipped when the stack size was refused, so rc keeps the first error. The pthread calls return
  // their error number instead of setting errno, which is why strerror gets rc.
  if (rc == 0) rc = pthread_create(&thread, &attributes, settingsThreadMain, &job);
  pthread_attr_destroy(&attributes);
  if (rc != 0) fatal(std::string("unable to create thread with 8MiB stack: ") + std::strerror(rc));
  // Must come before any read of `job`, and before this function returns, since the thread writes
  // into this stack frame.
  pthread_join(thread, nullptr);

  // Has to precede the next test, which dereferences the optional.
  if (job.endedAbnormally || !job.result) {
    fatalAtOnce("creating the generated settings failed abnormally");
  }
  if (!*job.result) fatal("failed to build the compiled-in settings: " + job.result->error());
  return std::make_shared<const CompiledContext>(std::move(*job.result).value());
}

int startApplication(const AppBuilder& builder, const ContextBuilder& buildContext,
                     const PlatformFactory& makePlatform, const ShellParts& parts,
                     ProcessEnvironment environment, RunCallback runCallback) {
  auto context = buildContextOnOwnThread(buildContext);
  auto app = builder.build(std::move(context), makePlatform, parts, std::move(environment));
  if (!app) fatal("error while running the application: " + app.error());
  return (*app)->run(builder.setupHook(), std::move(runCallback));
}

}  // namespace dovra
