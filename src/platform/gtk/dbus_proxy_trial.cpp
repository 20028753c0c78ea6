#include "platform/gtk/dbus_proxy_trial.h"

#include <gio/gunixinputstream.h>
#include <gio/gunixoutputstream.h>
#include <glib-unix.h>
#include <poll.h>
#include <unistd.h>

#include <cerrno>
#include <chrono>
#include <string>
#include <vector>

#include "platform/gtk/glib_ptr.h"

namespace dovra::gtk {
namespace {

using Rule = platform::DbusProxyTrialRule;

// The descriptors the proxy is handed: its options, and the one for its sign.
constexpr int kOptionsFd = 3;
constexpr int kSignFd = 4;

// Where the libraries the proxy may need are: WebKit shows it these (those that exist),
// with /etc and the proxy itself.
constexpr const char* kLibraryDirectories[] = {"/lib",   "/usr/lib",   "/usr/local/lib",
                                               "/lib64", "/usr/lib64", "/usr/local/lib64"};

// How much of what bubblewrap and the proxy write on standard error is kept.
constexpr size_t kSaidKept = 4096;

Rule::Trial answered(Rule::Answer answer) { return {answer, 0, {}}; }

ssize_t readRetrying(int fd, char* buffer, size_t size) {
  ssize_t got = 0;
  do {
    got = ::read(fd, buffer, size);
  } while (got < 0 && errno == EINTR);
  return got;
}

// The proxy's options, as --args reads them: each ends in a NUL. It serves a socket in
// `directory` and would forward to a bus there, where none listens: it is never connected to.
std::string proxyOptions(const std::string& directory) {
  std::string text;
  for (const std::string& option :
       {"--fd=" + std::to_string(kSignFd), "unix:path=" + directory + "/bus",
        directory + "/bus-proxy", std::string("--filter")}) {
    text += option;
    text += '\0';
  }
  return text;
}

}  // namespace

DbusProxyTrial::DbusProxyTrial(const char* bubblewrap, const char* proxy, GCancellable* cancel)
    : proxy_(proxy),
      rule_(Rule::Clock::now()),
      cancel_(GObjectRef<GCancellable>::share(cancel)),
      cancelled_(cancel ? g_cancellable_get_fd(cancel) : -1) {
  auto directory = TemporaryDirectory::make("dovra-XXXXXX");
  int options[2];
  int sign[2];
  if (!directory || !g_unix_open_pipe(options, FD_CLOEXEC, nullptr)) {
    outcome_ = Rule::verdict(proxy, answered(Rule::Answer::Untried));
    return;
  }
  directory_.emplace(std::move(*directory));
  const std::string& path = directory_->path();

  auto launcher = GObjectRef<GSubprocessLauncher>::adopt(g_subprocess_launcher_new(
      GSubprocessFlags(G_SUBPROCESS_FLAGS_STDOUT_SILENCE | G_SUBPROCESS_FLAGS_STDERR_PIPE)));
  // The options are in the pipe before the proxy starts, whole (a pipe holds far more).
  g_subprocess_launcher_take_fd(launcher.get(), options[0], kOptionsFd);
  {
    auto writer = GObjectRef<GOutputStream>::adopt(g_unix_output_stream_new(options[1], TRUE));
    std::string text = proxyOptions(path);
    g_output_stream_write_all(writer.get(), text.data(), text.size(), nullptr, nullptr, nullptr);
  }
  if (!g_unix_open_pipe(sign, FD_CLOEXEC, nullptr)) {
    outcome_ = Rule::verdict(proxy, answered(Rule::Answer::Untried));
    return;
  }
  readySign_ = GObjectRef<GInputStream>::adopt(g_unix_input_stream_new(sign[0], TRUE));
  g_subprocess_launcher_take_fd(launcher.get(), sign[1], kSignFd);

  std::string argsOption = "--args=" + std::to_string(kOptionsFd);
  std::vector<const char*> argv = {
      bubblewrap,  "--unshare-pid", "--unshare-ipc", "--unshare-uts", "--die-with-parent",
      "--ro-bind", "/etc",          "/etc",          "--dev",         "/dev",
      "--proc",    "/proc",         "--tmpfs",       "/tmp"};
  for (const char* libraries : kLibraryDirectories) {
    argv.insert(argv.end(), {"--ro-bind-try", libraries, libraries});
  }
  argv.insert(argv.end(), {"--ro-bind", proxy, proxy, "--bind", path.c_str(), path.c_str(), "--",
                           proxy, argsOption.c_str(), nullptr});
  GErrorPtr error;
  child_ = GObjectRef<GSubprocess>::adopt(
      g_subprocess_launcher_spawnv(launcher.get(), argv.data(), GErrorOut(error)));
  if (!child_) outcome_ = fail(std::string(bubblewrap) + " cannot run: " + error->message);
  // The launcher goes here, and with it this process's copies of the proxy's descriptors:
  // the sign's pipe reads its end once the proxy and bubblewrap have ended.
}

DbusProxyTrial::~DbusProxyTrial() {
  end();
  if (cancelled_ >= 0) g_cancellable_release_fd(cancel_.get());
}

const Status& DbusProxyTrial::outcome() {
  if (!outcome_) outcome_ = Rule::verdict(proxy_, await());
  end();
  return *outcome_;
}

Rule::Trial DbusProxyTrial::await() {
  int sign = g_unix_input_stream_get_fd(G_UNIX_INPUT_STREAM(readySign_.get()));
  if (!readableInTime(sign)) return answered(Rule::Answer::Silent);
  char byte = 0;
  if (readRetrying(sign, &byte, 1) == 1) return answered(Rule::Answer::Ready);

  // No sign, and its descriptor closed: the proxy has ended, or dropped the descriptor,
  // which WebKit takes the same way. Bubblewrap ends with the proxy; what they said is read
  // up to its end, which comes when bubblewrap has ended, within the limit all the same.
  Rule::Trial trial = answered(Rule::Answer::Silent);
  int errors =
      g_unix_input_stream_get_fd(G_UNIX_INPUT_STREAM(g_subprocess_get_stderr_pipe(child_.get())));
  char said[256];
  while (readableInTime(errors)) {
    ssize_t got = readRetrying(errors, said, sizeof said);
    if (got <= 0) {
      trial.answer = Rule::Answer::Ended;
      break;
    }
    if (trial.said.size() < kSaidKept) trial.said.append(said, static_cast<size_t>(got));
  }
  stop();
  if (g_subprocess_get_if_exited(child_.get())) {
    trial.exitStatus = g_subprocess_get_exit_status(child_.get());
  } else if (g_subprocess_get_if_signaled(child_.get())) {
    trial.exitStatus = 128 + g_subprocess_get_term_sig(child_.get());
  }
  return trial;
}

bool DbusProxyTrial::readableInTime(int fd) const {
  for (;;) {
    auto left = std::chrono::ceil<std::chrono::milliseconds>(rule_.waitLeft(Rule::Clock::now()));
    pollfd entries[] = {{fd, POLLIN, 0}, {cancelled_, POLLIN, 0}};
    int ready = ::poll(entries, cancelled_ >= 0 ? 2 : 1, static_cast<int>(left.count()));
    if (ready > 0) return entries[1].revents == 0;
    if (ready == 0 || errno != EINTR) return false;
  }
}

void DbusProxyTrial::stop() {
  if (!child_) return;
  // Bubblewrap's end takes the sandbox down with it (--die-with-parent, --unshare-pid). One
  // that has ended already keeps its exit status.
  g_subprocess_force_exit(child_.get());
  g_subprocess_wait(child_.get(), nullptr, nullptr);
}

void DbusProxyTrial::end() {
  stop();
  child_.reset();
  readySign_.reset();
  directory_.reset();
}

}  // namespace dovra::gtk
