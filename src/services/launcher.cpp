#include "services/launcher.h"

#include "os/posix.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cerrno>
#include <csignal>
#include <cstdlib>
#include <cstring>
#include <string_view>

namespace dovra {
namespace {

std::string quoted(std::string_view text) {
  std::string out = "\"";
  for (char c : text) {
    if (c == '"' || c == '\\') out += '\\';
    out += c;
  }
  out += '"';
  return out;
}

std::string describeLaunch(const LaunchRequest& request) {
  std::string out = "launcher " + quoted(request.program) + " with arguments [";
  for (std::size_t i = 0; i < request.arguments.size(); ++i) {
    if (i > 0) out += ", ";
    out += quoted(request.arguments[i]);
  }
  return out + "]";
}

std::string startFailure(const std::string& program, int error) {
  return "failed to start " + quoted(program) + ": " + std::strerror(error);
}

bool isExecutableFile(const std::string& path) {
  struct stat info {};
  return ::stat(path.c_str(), &info) == 0 && S_ISREG(info.st_mode) &&
         ::access(path.c_str(), X_OK) == 0;
}

// Everything the child needs, prepared before fork: after fork in a threaded program the
// child may only call async-signal-safe functions, so it must not allocate.
class PreparedExec {
 public:
  PreparedExec(std::string path, const LaunchRequest& request)
      : path_(std::move(path)), descriptorBound_(os::descriptorBound()) {
    storage_.push_back(request.program);
    storage_.insert(storage_.end(), request.arguments.begin(), request.arguments.end());
    for (auto& s : storage_) argv_.push_back(s.data());
    argv_.push_back(nullptr);
  }

  // Child side: no descriptor inherited but the standard streams, which go to /dev/null,
  // and `errorPipe` (close-on-exec, for a failed exec's errno); default signal state; exec.
  // Returns only on failure, with errno set.
  void exec(int errorPipe) const {
    // Whatever this process holds that was not made close-on-exec (by a library, say).
    os::closeInheritedDescriptors(errorPipe, descriptorBound_);
    int null = ::open("/dev/null", O_RDWR | O_CLOEXEC);
    if (null < 0) return;
    for (int fd = 0; fd <= 2; ++fd) {
      if (fd == null) {
        // /dev/null took a free standard slot itself: keep it there across exec.
        if (::fcntl(fd, F_SETFD, 0) < 0) return;
      } else if (::dup2(null, fd) < 0) {  // the copy is not close-on-exec
        return;
      }
    }
    if (null > 2) ::close(null);
    sigset_t none;
    sigemptyset(&none);
    ::sigprocmask(SIG_SETMASK, &none, nullptr);
    // The program ignores SIGPIPE (it reads broken connections as errors) and, on macOS,
    // SIGTERM (heard through the run loop instead); ignored signals would stay ignored
    // across exec.
    struct sigaction defaultAction {};
    defaultAction.sa_handler = SIG_DFL;
    ::sigaction(SIGPIPE, &defaultAction, nullptr);
    ::sigaction(SIGTERM, &defaultAction, nullptr);
    ::execv(path_.c_str(), argv_.data());
  }

 private:
  std::string path_;
  int descriptorBound_;
  std::vector<std::string> storage_;
  std::vector<char*> argv_;
};

// Child side of the error pipe: hands errno to the parent and ends the child.
[[noreturn]] void reportAndExit(int writeEnd, int error) {
  ssize_t ignored = ::write(writeEnd, &error, sizeof error);
  (void)ignored;
  ::_exit(127);
}

// Parent side: the pipe closes without data when exec succeeded (the write end is
// close-on-exec); otherwise it carries the child's errno.
int readChildError(int readEnd) {
  int error = 0;
  ssize_t n;
  do {
    n = ::read(readEnd, &error, sizeof error);
  } while (n < 0 && errno == EINTR);
  ::close(readEnd);
  return n == static_cast<ssize_t>(sizeof error) ? error : 0;
}

// A child forked with the error pipe, and the errno it reported (0: its exec succeeded).
struct ForkedChild {
  pid_t pid;
  int execError;
};

// Forks a child that runs `childSide(errorPipe)`, which execs, or reports a failure with
// reportAndExit; should it return, errno is reported. The parent waits for the exec's
// outcome on the close-on-exec pipe. Fails (for `program`) when no pipe or no fork is had.
template <typename ChildSide>
Result<ForkedChild> forkWithErrorPipe(const std::string& program, ChildSide childSide) {
  int pipeEnds[2];
  if (os::openCloexecPipe(pipeEnds) != 0) return fail(startFailure(program, errno));
  pid_t child = ::fork();
  if (child < 0) {
    int error = errno;
    ::close(pipeEnds[0]);
    ::close(pipeEnds[1]);
    return fail(startFailure(program, error));
  }
  if (child == 0) {
    ::close(pipeEnds[0]);
    childSide(pipeEnds[1]);
    reportAndExit(pipeEnds[1], errno);
  }
  ::close(pipeEnds[1]);
  return ForkedChild{child, readChildError(pipeEnds[0])};
}

int waitForChild(pid_t pid) {
  int status = 0;
  while (::waitpid(pid, &status, 0) < 0) {
    if (errno != EINTR) return -1;
  }
  return status;
}

}  // namespace

Result<std::string> findExecutable(const std::string& name) {
  if (name.empty()) return fail(startFailure(name, ENOENT));
  if (name.find('/') != std::string::npos) return name;
  const char* pathVariable = std::getenv("PATH");
  std::string_view path = pathVariable ? pathVariable : "/usr/local/bin:/usr/bin:/bin";
  while (true) {
    auto colon = path.find(':');
    std::string_view dir = path.substr(0, colon);
    std::string candidate = (dir.empty() ? std::string(".") : std::string(dir)) + "/" + name;
    if (isExecutableFile(candidate)) return candidate;
    if (colon == std::string_view::npos) break;
    path.remove_prefix(colon + 1);
  }
  return fail(startFailure(name, ENOENT));
}

Status launchDetached(const LaunchRequest& request) {
  auto path = findExecutable(request.program);
  if (!path) return fail(path.error());
  PreparedExec prepared(*path, request);

  // An intermediate child starts the program in a new session and ends at once.
  auto intermediate = forkWithErrorPipe(request.program, [&prepared](int errorPipe) {
    if (::setsid() < 0) reportAndExit(errorPipe, errno);
    pid_t program = ::fork();
    if (program < 0) reportAndExit(errorPipe, errno);
    if (program > 0) ::_exit(0);  // the program is re-parented; nobody waits for it
    prepared.exec(errorPipe);
  });
  if (!intermediate) return fail(intermediate.error());
  waitForChild(intermediate->pid);
  if (intermediate->execError != 0)
    return fail(startFailure(request.program, intermediate->execError));
  return {};
}

Status launchAndWait(const LaunchRequest& request) {
  auto path = findExecutable(request.program);
  if (!path) return fail(path.error());
  PreparedExec prepared(*path, request);

  auto child =
      forkWithErrorPipe(request.program, [&prepared](int errorPipe) { prepared.exec(errorPipe); });
  if (!child) return fail(child.error());
  int status = waitForChild(child->pid);
  if (child->execError != 0) return fail(startFailure(request.program, child->execError));
  if (status < 0) return fail(describeLaunch(request) + " could not be waited for");
  if (WIFEXITED(status) && WEXITSTATUS(status) == 0) return {};
  if (WIFSIGNALED(status))
    return fail(describeLaunch(request) + " was ended by signal " +
                std::to_string(WTERMSIG(status)));
  return fail(describeLaunch(request) + " failed with exit status " +
              std::to_string(WEXITSTATUS(status)));
}

}  // namespace dovra
