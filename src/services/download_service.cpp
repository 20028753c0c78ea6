#include "services/download_service.h"

#include <unistd.h>

#include <filesystem>
#include <system_error>
#include <utility>

#include "kernel/app.h"
#include "os/user_directories.h"
#include "services/download_folder.h"
#include "services/download_names.h"

namespace dovra {
namespace {

std::string fileNameOf(const std::string& path) {
  auto slash = path.rfind('/');
  return slash == std::string::npos ? path : path.substr(slash + 1);
}

// The notification centre may confirm or not; a download has nothing to do either way.
void show(platform::Platform& platform, platform::Notification notice) {
  platform.deliverNotification(notice, [](bool) {});
}

Result<std::string> userDownloadsFolder() {
  auto directories = userDirectories();
  if (!directories) return fail("no home folder to find the Downloads folder in");
  return downloadsDirectory(*directories);
}

}  // namespace

platform::Notification downloadFinishedNotice(const std::string& path) {
  platform::Notification notice;
  notice.title = "Download finished";
  notice.body = fileNameOf(path);
  return notice;
}

platform::Notification downloadFailedNotice(const std::string& name, const std::string& reason) {
  platform::Notification notice;
  notice.title = "Download failed";
  notice.body =
      name.empty() ? "A download could not be completed" : name + " could not be downloaded";
  if (!reason.empty()) notice.body += ": " + reason;
  return notice;
}

platform::DownloadHandler makeDownloadHandler(
    platform::Platform& platform, std::function<Result<std::string>()> downloadsFolder) {
  platform::DownloadHandler handler;
  handler.reserve = [&platform, downloadsFolder = std::move(downloadsFolder)](
                        const std::string& suggestedName) -> Result<std::string> {
    auto folder = downloadsFolder();
    auto reserved = folder ? reserveDownloadFile(*folder, suggestedName)
                           : Result<std::string>(fail(folder.error()));
    // The download is cancelled: the user hears why here, the backend reports nothing more.
    if (!reserved)
      show(platform, downloadFailedNotice(safeDownloadName(suggestedName), reserved.error()));
    return reserved;
  };
  handler.finished = [&platform](const std::string& path) {
    auto notice = downloadFinishedNotice(path);
    notice.onClicked = [&platform, path] {
      // The seam asks for canonical paths: the folder may be reached through a link.
      std::error_code error;
      auto canonical = std::filesystem::canonical(path, error);
      (void)platform.revealInFileManager({error ? path : canonical.string()});
    };
    show(platform, std::move(notice));
  };
  handler.failed = [&platform](const std::string& path, const std::string& reason) {
    // What was written is of no use, whatever the backend left of it.
    if (!path.empty()) ::unlink(path.c_str());
    show(platform, downloadFailedNotice(fileNameOf(path), reason));
  };
  return handler;
}

Service makeDownloadService() {
  Service service;
  service.name = "download";
  service.setup = [](App& app, const nlohmann::json*) -> Status {
    app.platform().setDownloadHandler(makeDownloadHandler(app.platform(), userDownloadsFolder));
    return {};
  };
  return service;
}

}  // namespace dovra
