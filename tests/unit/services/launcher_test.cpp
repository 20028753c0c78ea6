#include <fcntl.h>
#include <signal.h>
#include <sys/socket.h>
#include <unistd.h>

#include <fstream>
#include <sstream>
#include <thread>

#include <gtest/gtest.h>

#include "kit/eventually.h"
#include "kit/temp_dir.h"
#include "kit/test_app.h"
#include "services/launcher.h"
#include "services/open_externally.h"
#include "services/opener_service.h"

namespace dovra {
namespace {

using test::TempDir;

// A stub launcher: records its arguments (one per line), its session, parent, standard
// streams and what SIGTERM does to it, then optionally holds until released and exits with
// `status`. Python, so that it reads all of that the same way on Linux and macOS (no /proc there).
std::filesystem::path writeStub(TempDir& dir, const std::string& name, int status,
                                bool holdUntilReleased = false) {
  auto record = (dir.path() / (name + ".record")).string();
  std::string script =
      "#!/usr/bin/env python3\n"
      "import os, signal, stat, sys, time\n"
      "out = '" +
      record +
      "'\n"
      "def put(what, text):\n"
      "    with open(out + '.' + what, 'w') as f: f.write(text + '\\n')\n"
      "def stream(fd):\n"
      "    try: seen = os.fstat(fd)\n"
      "    except OSError: return 'closed'\n"
      "    null = os.stat('/dev/null')\n"
      "    if (seen.st_dev, seen.st_ino) == (null.st_dev, null.st_ino): return '/dev/null'\n"
      "    return stat.filemode(seen.st_mode) + ':' + str(seen.st_ino)\n"
      "with open(out + '.args', 'w') as f: f.write(''.join(a + '\\n' for a in sys.argv[1:]))\n"
      "put('sid', str(os.getsid(0)))\n"
      "put('ppid', str(os.getppid()))\n"
      "put('fds', ' '.join(stream(fd) for fd in (0, 1, 2)))\n"
      "put('sigterm', 'ignored' if signal.getsignal(signal.SIGTERM) == signal.SIG_IGN "
      "else 'default')\n"
      "open(out, 'w').close()\n";
  if (holdUntilReleased)
    script +=
        "for _ in range(300):\n"
        "    if os.path.exists(out + '.release'): break\n"
        "    time.sleep(0.1)\n";
  script += "sys.exit(" + std::to_string(status) + ")\n";
  return dir.write(name, script, /*executable=*/true);
}

std::string recorded(const std::filesystem::path& stub, const char* what) {
  return test::readFile(stub.string() + ".record." + what);
}

bool ranStub(const std::filesystem::path& stub) {
  return test::eventually([&] { return std::filesystem::exists(stub.string() + ".record"); });
}

// Both ways of starting a program, for what must hold of each.
struct LaunchWay {
  const char* name;
  Status (*launch)(const LaunchRequest&);
};
constexpr LaunchWay kLaunchWays[] = {{"detached", launchDetached}, {"waited", launchAndWait}};

TEST(OpenRequest, FormsOfTheLaunch) {
  OpenerLaunchers linux{"xdg-open", std::nullopt};
  OpenerLaunchers mac{"/usr/bin/open", "/usr/bin/open"};
  struct Case {
    const char* name;
    const OpenerLaunchers& launchers;
    std::optional<std::string_view> application;
    std::string program;
    std::vector<std::string> arguments;
  };
  const Case cases[] = {
      {"linux default", linux, std::nullopt, "xdg-open", {"https://a.test/x?y#z"}},
      {"linux in-app browser", linux, "inAppBrowser", "xdg-open", {"https://a.test/x?y#z"}},
      {"linux named", linux, "firefox", "firefox", {"https://a.test/x?y#z"}},
      {"mac default", mac, std::nullopt, "/usr/bin/open", {"https://a.test/x?y#z"}},
      {"mac in-app browser", mac, "inAppBrowser", "/usr/bin/open", {"https://a.test/x?y#z"}},
      {"mac named", mac, "Safari", "/usr/bin/open", {"https://a.test/x?y#z", "-a", "Safari"}},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    auto request = openRequest(c.launchers, "https://a.test/x?y#z", c.application);
    EXPECT_EQ(request.program, c.program);
    EXPECT_EQ(request.arguments, c.arguments);
  }
}

TEST(Launcher, DetachedStartIsItsOwnSessionOnNullStreamsAndIsNotWaitedFor) {
  TempDir dir;
  auto stub = writeStub(dir, "opener", 0, /*holdUntilReleased=*/true);
  const std::string target =
      "https://a.test/p q?x=$(touch " + (dir.path() / "pwned").string() + ")&y='\"";

  // Returns while the stub is still holding: nobody waits for it.
  ASSERT_TRUE(launchDetached({stub.string(), {target}}));
  ASSERT_TRUE(ranStub(stub));
  EXPECT_EQ(recorded(stub, "args"), target + "\n");
  EXPECT_FALSE(std::filesystem::exists(dir.path() / "pwned")) << "the target went through a shell";
  EXPECT_NE(std::stol(recorded(stub, "sid")), static_cast<long>(::getsid(0)));
  EXPECT_NE(std::stol(recorded(stub, "ppid")), static_cast<long>(::getpid()));
  EXPECT_EQ(recorded(stub, "fds"), "/dev/null /dev/null /dev/null\n");
  dir.write("opener.record.release", "");
}

// SIGTERM ignored for as long as it lives, as the macOS program has it.
class IgnoredSigterm {
 public:
  IgnoredSigterm() {
    struct sigaction ignore {};
    ignore.sa_handler = SIG_IGN;
    ::sigaction(SIGTERM, &ignore, &previous_);
  }
  ~IgnoredSigterm() { ::sigaction(SIGTERM, &previous_, nullptr); }
  IgnoredSigterm(const IgnoredSigterm&) = delete;
  IgnoredSigterm& operator=(const IgnoredSigterm&) = delete;

 private:
  struct sigaction previous_ {};
};

// The macOS program ignores SIGTERM to hear it in its run loop; what it starts must not.
TEST(Launcher, ProgramsGetTheDefaultActionOfSigtermBack) {
  TempDir dir;
  IgnoredSigterm ignored;
  for (const auto& c : kLaunchWays) {
    SCOPED_TRACE(c.name);
    auto stub = writeStub(dir, std::string("signals-") + c.name, 0);
    Status started = c.launch({stub.string(), {}});
    EXPECT_TRUE(started) << started.error();
    ASSERT_TRUE(ranStub(stub));
    EXPECT_EQ(recorded(stub, "sigterm"), "default\n");
  }
}

TEST(Launcher, DetachedStartFindsTheHandlerOnPath) {
  TempDir dir;
  auto stub = writeStub(dir, "stub-open", 0);
  std::string oldPath = std::getenv("PATH");
  ::setenv("PATH", (dir.path().string() + ":" + oldPath).c_str(), 1);
  Status opened =
      openExternally("https://a.test/", std::nullopt, OpenerLaunchers{"stub-open", std::nullopt});
  ::setenv("PATH", oldPath.c_str(), 1);
  ASSERT_TRUE(opened) << opened.error();
  ASSERT_TRUE(ranStub(stub));
  EXPECT_EQ(recorded(stub, "args"), "https://a.test/\n");
}

TEST(Launcher, ApplicationToolIsWaitedForAndItsFailureNamesLauncherArgumentsAndStatus) {
  TempDir dir;
  auto good = writeStub(dir, "good", 0);
  auto bad = writeStub(dir, "bad", 3);

  Status opened =
      openExternally("/tmp/some file", "Viewer", OpenerLaunchers{"unused", good.string()});
  ASSERT_TRUE(opened) << opened.error();
  // Waited for: the record is complete when the call returns.
  EXPECT_EQ(recorded(good, "args"), "/tmp/some file\n-a\nViewer\n");
  EXPECT_EQ(std::stol(recorded(good, "ppid")), static_cast<long>(::getpid()));
  EXPECT_EQ(recorded(good, "fds"), "/dev/null /dev/null /dev/null\n");

  Status failed =
      openExternally("https://a.test/", "Nope", OpenerLaunchers{"unused", bad.string()});
  ASSERT_FALSE(failed);
  EXPECT_EQ(
      failed.error(),
      "launcher \"" + bad.string() +
          "\" with arguments [\"https://a.test/\", \"-a\", \"Nope\"] failed with exit status 3");
}

TEST(Launcher, NamedApplicationIsStartedDetachedWithTheTarget) {
  TempDir dir;
  // Exits with a failure status: not waited for, so that is nobody's business.
  auto app = writeStub(dir, "viewer", 3);

  Status opened =
      openExternally("https://a.test/", app.string(), OpenerLaunchers{"unused", std::nullopt});
  ASSERT_TRUE(opened) << opened.error();
  ASSERT_TRUE(ranStub(app));
  EXPECT_EQ(recorded(app, "args"), "https://a.test/\n");
  EXPECT_NE(std::stol(recorded(app, "sid")), static_cast<long>(::getsid(0)));
  EXPECT_NE(std::stol(recorded(app, "ppid")), static_cast<long>(::getpid()));
  EXPECT_EQ(recorded(app, "fds"), "/dev/null /dev/null /dev/null\n");
}

// An application that runs until the test releases it: the open_url call that names it
// settles while it still runs, on the calling thread, and leaves it running.
TEST(Launcher, NamedApplicationThatNeverExitsDoesNotHoldTheCall) {
  TempDir dir;
  auto started = dir.path() / "started";
  auto release = dir.path() / "release";
  auto ended = dir.path() / "ended";
  // Runs until released (a minute at most), marking when it started and when it ended.
  std::string script = "#!/bin/sh\n";
  script += "touch '" + started.string() + "'\n";
  script += "i=0; while [ ! -e '" + release.string() + "' ] && [ $i -lt 1200 ]; do\n";
  script += "  sleep 0.05; i=$((i+1))\ndone\n";
  script += "touch '" + ended.string() + "'\n";
  auto app = dir.write("forever", script, /*executable=*/true);
  test::TestApp test(test::TestApp::Loop::None);
  OpenerState state{std::nullopt, OpenerLaunchers{"unused", std::nullopt}};
  OpenerScope scope{{{{"url", "https://*"}, {"app", true}}}, {}};
  auto call = test::makeCall(test.app, "opener", "open_url",
                             {{"url", "https://a.test/"}, {"with", app.string()}});
  // On a thread of its own, so that a call that waited for the application would fail the
  // test below instead of hanging it.
  std::thread worker([&] { openUrlInScope(*call.invocation, state, scope); });
  auto outcome = call.responder->wait();
  bool stillRunning = !std::filesystem::exists(ended);
  std::ofstream(release.string()) << "";
  worker.join();

  ASSERT_TRUE(outcome) << "the call waited for the application";
  EXPECT_TRUE(outcome->ok) << outcome->value.dump();
  EXPECT_TRUE(stillRunning) << "the application ended before the call settled";
  EXPECT_TRUE(test::eventually([&] { return std::filesystem::exists(started); }));
  EXPECT_TRUE(test::eventually([&] { return std::filesystem::exists(ended); }));
}

TEST(Launcher, NamedApplicationThatCannotStartIsTheCallsError) {
  TempDir dir;
  auto notExecutable = dir.write("plain-file", "#!/bin/sh\nexit 0\n");
  const OpenerLaunchers linux{"unused", std::nullopt};
  Status missing = openExternally("https://a.test/", "dovra-no-such-application", linux);
  ASSERT_FALSE(missing);
  EXPECT_EQ(missing.error(),
            "failed to start \"dovra-no-such-application\": No such file or directory");
  Status denied = openExternally("https://a.test/", notExecutable.string(), linux);
  ASSERT_FALSE(denied);
  EXPECT_EQ(denied.error(),
            "failed to start \"" + notExecutable.string() + "\": Permission denied");

  // Through the opener's command, the page gets the same text.
  test::TestApp test(test::TestApp::Loop::None);
  OpenerState state{std::nullopt, linux};
  OpenerScope scope{{{{"url", "https://*"}, {"app", true}}}, {}};
  auto call = test::makeCall(test.app, "opener", "open_url",
                             {{"url", "https://a.test/"}, {"with", "dovra-no-such-application"}});
  openUrlInScope(*call.invocation, state, scope);
  auto outcome = call.responder->wait();
  ASSERT_TRUE(outcome);
  EXPECT_FALSE(outcome->ok);
  EXPECT_EQ(outcome->value,
            "failed to start \"dovra-no-such-application\": No such file or directory");
}

TEST(Launcher, TargetsThatWouldBeReadAsOptionsAreRefusedWithoutStartingAnything) {
  TempDir dir;
  auto stub = writeStub(dir, "stub", 0);
  const OpenerLaunchers forms[] = {{stub.string(), std::nullopt}, {"unused", stub.string()}};
  for (const char* target : {"-R", "--args", "-"}) {
    for (const auto& launchers : forms) {
      for (std::optional<std::string_view> application :
           {std::optional<std::string_view>{}, std::optional<std::string_view>{"Viewer"}}) {
        Status opened = openExternally(target, application, launchers);
        ASSERT_FALSE(opened) << target;
        EXPECT_EQ(opened.error(), "cannot open \"" + std::string(target) +
                                      "\": a target that begins with \"-\" would be read as "
                                      "an option");
      }
    }
  }
  EXPECT_FALSE(ranStub(stub));
}

// The descriptors a launched program holds, as it lists them itself in /dev/fd (Linux and
// macOS alike; `ls` adds one of its own, for reading the listing).
std::vector<int> descriptorsSeenBy(const std::function<Status(const LaunchRequest&)>& launch,
                                   TempDir& dir, const std::string& name) {
  auto listing = dir.path() / name;
  Status started = launch({"/bin/sh",
                           {"-c", "ls /dev/fd/ > '" + listing.string() + ".tmp' && mv '" +
                                      listing.string() + ".tmp' '" + listing.string() + "'"}});
  EXPECT_TRUE(started) << started.error();
  EXPECT_TRUE(test::eventually([&] { return std::filesystem::exists(listing); }));
  std::vector<int> seen;
  std::istringstream lines(test::readFile(listing));
  for (std::string line; std::getline(lines, line);) seen.push_back(std::stoi(line));
  return seen;
}

TEST(Launcher, ProgramsInheritNoDescriptorButTheStandardStreams) {
  TempDir dir;
  // Descriptors this process holds without close-on-exec, as a library might make them: a
  // file, a pipe and a socket, moved to high numbers so that none is mistaken for `ls`'s own.
  int file = ::open(dir.write("held", "x").c_str(), O_RDONLY);
  int pipeEnds[2];
  int sockets[2];
  ASSERT_GE(file, 0);
  ASSERT_EQ(::pipe(pipeEnds), 0);
  ASSERT_EQ(::socketpair(AF_UNIX, SOCK_STREAM, 0, sockets), 0);
  const std::vector<int> held = {::dup2(file, 100), ::dup2(pipeEnds[0], 101),
                                 ::dup2(pipeEnds[1], 102), ::dup2(sockets[0], 103)};
  for (int fd : held) ASSERT_EQ(::fcntl(fd, F_GETFD) & FD_CLOEXEC, 0);

  for (const auto& c : kLaunchWays) {
    SCOPED_TRACE(c.name);
    auto seen = descriptorsSeenBy(c.launch, dir, c.name);
    ASSERT_EQ(seen.size(), 4u) << ::testing::PrintToString(seen);
    EXPECT_EQ(seen[0], 0);
    EXPECT_EQ(seen[1], 1);
    EXPECT_EQ(seen[2], 2);
    for (int fd : held) EXPECT_NE(seen[3], fd);
  }

  for (int fd : held) ::close(fd);
  for (int fd : {file, pipeEnds[0], pipeEnds[1], sockets[0], sockets[1]}) ::close(fd);
}

TEST(Launcher, ProgramsThatCannotStartAreErrors) {
  TempDir dir;
  auto notExecutable = dir.write("plain-file", "#!/bin/sh\nexit 0\n");
  const std::string missing = "dovra-no-such-launcher";
  for (const auto& c : kLaunchWays) {
    SCOPED_TRACE(c.name);
    Status notFound = c.launch({missing, {"x"}});
    ASSERT_FALSE(notFound);
    EXPECT_EQ(notFound.error(), "failed to start \"" + missing + "\": No such file or directory");
    // Found, but exec itself fails: the error comes back from the child.
    Status denied = c.launch({notExecutable.string(), {"x"}});
    ASSERT_FALSE(denied);
    EXPECT_EQ(denied.error(),
              "failed to start \"" + notExecutable.string() + "\": Permission denied");
  }
}

}  // namespace
}  // namespace dovra
