// The "single-instance" service: the first launch listens on a Unix-domain socket at a path
// derived from the application identifier; a later launch hands its working directory and
// command line to it there and ends with status 0 before any window exists.
#pragma once

#include <functional>
#include <string>
#include <string_view>
#include <vector>

#include "kernel/app.h"
#include "kernel/service.h"

namespace dovra {

// Called on the listener thread with a later launch's arguments (program path first) and
// working directory.
using SecondLaunchCallback =
    std::function<void(App&, std::vector<std::string> arguments, std::string workingDirectory)>;

// "/tmp/" + the identifier with '.' and '-' replaced by '_' + "_si.sock".
std::string socketPathFor(std::string_view identifier);

// The message this launch hands over: its working directory (empty when it is not valid
// UTF-8) and its arguments, program path first (ill-formed UTF-8 replaced by U+FFFD).
std::string handOverMessageOf(const ProcessEnvironment& environment);

// Claims the socket or hands over (ending the process after a hand-over) before the platform
// exists; serves later launches from the ready event on; removes the socket file it bound at
// the exit event. On Linux the links of the deep-link schemes in a handed-over command line
// also reach the application as opened links.
Service makeSingleInstanceService(SecondLaunchCallback callback);

}  // namespace dovra
