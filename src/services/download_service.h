// Downloads: what the web view cannot show is saved in the user's Downloads folder under a
// name of its own, and a notification tells the user how it went; a click on a finished
// download's notification shows the file in the file manager.
#pragma once

#include <functional>
#include <string>

#include "kernel/service.h"
#include "platform/platform.h"
#include "support/result.h"

namespace dovra {

// What the user is told when the download saved as `path` has finished.
platform::Notification downloadFinishedNotice(const std::string& path);
// What the user is told when a download failed: `name` is the file's name or the suggested
// one ("" when none is known yet), `reason` what went wrong.
platform::Notification downloadFailedNotice(const std::string& name, const std::string& reason);

// The core's side of every download: the file is reserved in the folder `downloadsFolder`
// names when the download asks for it, removed again when the download fails, and each end
// is notified on `platform`.
platform::DownloadHandler makeDownloadHandler(platform::Platform& platform,
                                              std::function<Result<std::string>()> downloadsFolder);

// The "download" service: installs that handler, on the user's Downloads folder.
Service makeDownloadService();

}  // namespace dovra
