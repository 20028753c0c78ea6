// Starting another program on behalf of the opener: either fully detached (the default
// handler or an application, which may run for as long as they like) or waited for (a
// short-lived tool whose exit status is its answer, such as macOS `open -a`).
// Arguments always travel as separate argv elements; no shell is involved.
#pragma once

#include <string>
#include <vector>

#include "support/result.h"

namespace dovra {

struct LaunchRequest {
  // A path, or a bare name looked up on PATH.
  std::string program;
  std::vector<std::string> arguments;  // without argv[0]
};

// Finds `name` on PATH the way execvp would (a name with a `/` is taken as it is).
Result<std::string> findExecutable(const std::string& name);

// Starts the program detached: through an intermediate process that exits at once, in a
// session of its own, with standard streams on /dev/null. Succeeds once the program has
// been exec'ed; never waits for it and never sees its exit status.
Status launchDetached(const LaunchRequest& request);

// Starts the program with standard streams on /dev/null and waits for it; a non-zero exit
// status (or a signal) is an error naming the program and its arguments. Only for programs
// that end at once: the calling thread is held until it does.
Status launchAndWait(const LaunchRequest& request);

}  // namespace dovra
