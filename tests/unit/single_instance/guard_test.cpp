// The single-instance guard on a socket path in a temporary directory.
#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include <fcntl.h>
#include <sys/socket.h>
#include <sys/stat.h>
#include <sys/un.h>
#include <sys/wait.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <chrono>
#include <condition_variable>
#include <csignal>
#include <cstdlib>
#include <cstring>
#include <deque>
#include <filesystem>
#include <fstream>
#include <memory>
#include <mutex>
#include <optional>
#include <string>
#include <thread>
#include <vector>

#include "single_instance/single_instance_guard.h"
#include "single_instance/socket_file.h"

namespace dovra {
namespace {

using namespace std::string_literals;
using ::testing::HasSubstr;
using ::testing::StartsWith;
using Outcome = SingleInstanceGuard::Outcome;

// Runs SingleInstanceGuard against real Unix sockets in a temporary directory and checks three
// things: the outcome of a claim, the file left on disk, and what was received or recorded. The
// fixture owns the guards and their inboxes; its claim() calls claimOrHandOver and, when the guard
// ends up listening, serve, so the order is always claim first, then serve. Messages and records
// may come in from other threads, so tests wait on an Inbox rather than read it straight away. Raw
// sockets stand in for dead, stuck or misbehaving peers, and forked children that switch to
// another user cover ownership and permissions.
constexpr uid_t kNobody = 65534;

// Nobody joins the thread, so whatever the task touches must stay alive without the caller's help.
void startDetached(std::function<void()> task) { std::thread(std::move(task)).detach(); }

// Collects what the guard receives and records.
struct Inbox {
  // Guards both messages and diagnostics, since the callbacks below may run on a different thread
  // from the test.
  std::mutex mutex;
  // Signalled for messages and for records alike, so a waiter needs a predicate to tell which one
  // it was woken for.
  std::condition_variable changed;
  std::deque<HandOver> messages;
  std::vector<std::pair<DiagnosticLevel, std::string>> diagnostics;

  // The callback keeps a bare pointer to this Inbox, which therefore must neither move nor die
  // before the guard using it.
  SingleInstanceGuard::Receiver receiver() {
    return [this](HandOver message) {
      std::lock_guard lock(mutex);
      messages.push_back(std::move(message));
      changed.notify_all();
    };
  }
  DiagnosticLog log() {
    return [this](DiagnosticLevel level, const std::string& text) {
      std::lock_guard lock(mutex);
      diagnostics.emplace_back(level, text);
      changed.notify_all();
    };
  }
  // The next message; none if nothing arrives for a long while (a failure, not a timing check).
  std::optional<HandOver> next() {
    // The predicate makes a wake-up from log() go back to waiting. Messages leave from the front,
    // so repeated calls return them in order of arrival.
    std::unique_lock lock(mutex);
    if (!changed.wait_for(lock, std::chrono::seconds(10), [this] { return !messages.empty(); }))
      return std::nullopt;
    HandOver message = std::move(messages.front());
    messages.pop_front();
    return message;
  }
  // Returns a copy made under the lock, so a test can inspect it while the guard goes on
  // recording.
  std::vector<std::pair<DiagnosticLevel, std::string>> records() {
    std::lock_guard lock(mutex);
    return diagnostics;
  }
};

sockaddr_un addressOf(const std::string& path) {
  // The path and its closing zero must fit in sun_path. The fixture's default path has 48
  // characters, so 49 bytes are copied.
  sockaddr_un address{};
  address.sun_family = AF_UNIX;
  std::memcpy(address.sun_path, path.c_str(), path.size() + 1);
  return address;
}

// Connects as a plain client and sends `bytes` (then closes, unless asked to keep it open).
int sendRaw(const std::string& path, const std::string& bytes, bool close = true) {
  // Gives -1 if the connection fails, 0 once sent and closed, or the open descriptor, which the
  // caller then has to close. Closing is what ends a message; a connection kept open counts as one
  // still being sent.
  int fd = ::socket(AF_UNIX, SOCK_STREAM, 0);
  auto address = addressOf(path);
  if (::connect(fd, reinterpret_cast<sockaddr*>(&address), sizeof address) != 0) {
    ::close(fd);
    return -1;
  }
  // Empty `bytes` pass too: write returns 0, which equals the size, and the peer is merely
  // connected and silent.
  EXPECT_EQ(::write(fd, bytes.data(), bytes.size()), static_cast<ssize_t>(bytes.size()));
  if (close) {
    ::close(fd);
    return 0;
  }
  return fd;
}

// A socket file with nobody listening, as a killed instance leaves it.
void leaveStaleSocket(const std::string& path) {
  // Closing a bound Unix socket does not remove its file; only unlinking does. Later connections
  // to the path are refused, because the file is there but no listener is.
  int fd = ::socket(AF_UNIX, SOCK_STREAM, 0);
  auto address = addressOf(path);
  ASSERT_EQ(::bind(fd, reinterpret_cast<sockaddr*>(&address), sizeof address), 0);
  ASSERT_EQ(::listen(fd, 1), 0);
  ::close(fd);
}

bool isSocket(const std::string& path) {
  // lstat does not follow links, so a symbolic link to a socket does not count as one.
  struct stat info {};
  return ::lstat(path.c_str(), &info) == 0 && S_ISSOCK(info.st_mode);
}

// Runs `body` in a child process as the user "nobody"; returns its exit status.
template <typename Body>
int runAsOtherUser(Body body) {
  // The result of `body` becomes the exit status, so it must lie within 0 to 255 and keep clear of
  // 90 (the switch of user failed) and 99 (the child did not exit normally). _exit keeps the child
  // from running the exit handlers it inherited from the test process.
  pid_t child = ::fork();
  if (child == 0) {
    // The group goes first: after setuid the process no longer has the right to change it.
    if (::setgid(kNobody) != 0 || ::setuid(kNobody) != 0) ::_exit(90);
    ::_exit(body());
  }
  int status = 0;
  ::waitpid(child, &status, 0);
  return WIFEXITED(status) ? WEXITSTATUS(status) : 99;
}

// Gives each test its own directory and socket path, and keeps guards and inboxes alive until the
// test is over. The guards are declared last, so they would be destroyed first even without
// TearDown.
class GuardTest : public ::testing::Test {
 protected:
  void SetUp() override {
    // A writable array, because mkdtemp replaces the X characters in place.
    char pattern[] = "/tmp/dovra-si-XXXXXX";
    ASSERT_NE(::mkdtemp(pattern), nullptr);
    dir = pattern;
    ::chmod(dir.c_str(), 0755);  // other users may reach the socket; its own mode decides
    // Only the default: a test that needs another path assigns it before calling guard().
    path = dir + "/io_dovraapp_desktop_si.sock";
  }
  void TearDown() override {
    // The guards go while their directory still exists. This also runs after a skipped SetUp, when
    // `dir` is empty and remove_all finds nothing to remove.
    guards.clear();
    std::filesystem::remove_all(dir);
  }

  // Inboxes belong to the fixture so that they outlive the guards whose listeners fill them.
  Inbox& newInbox() { return *inboxes.emplace_back(std::make_unique<Inbox>()); }
  SingleInstanceGuard& guard(Inbox& inbox, HandOverLimits limits = {}) {
    // Uses the value `path` has at this moment. Each guard is on the heap, so references returned
    // earlier stay valid when the vector grows.
    guards.push_back(std::make_unique<SingleInstanceGuard>(path, inbox.log(), limits));
    return *guards.back();
  }
  // Claims and, as the running instance, serves at once.
  Outcome claim(SingleInstanceGuard& g, Inbox& inbox, const std::string& message = "") {
    auto outcome = g.claimOrHandOver(message);
    // Only the guard that bound the socket may serve; after HandedOver or NoListener there is
    // nothing to accept.
    if (outcome == Outcome::Listening) g.serve(inbox.receiver(), startDetached);
    return outcome;
  }

  std::string dir;
  std::string path;
  std::vector<std::unique_ptr<Inbox>> inboxes;  // destroyed after the guards
  std::vector<std::unique_ptr<SingleInstanceGuard>> guards;
};

TEST_F(GuardTest, FirstLaunchClaimsWithASocketOnlyItsUserCanUse) {
  Inbox& inbox = newInbox();
  ASSERT_EQ(claim(guard(inbox), inbox), Outcome::Listening);
  struct stat info {};
  ASSERT_EQ(::lstat(path.c_str(), &info), 0);
  EXPECT_TRUE(S_ISSOCK(info.st_mode));
  EXPECT_EQ(info.st_mode & 0777, 0600u);
  EXPECT_EQ(info.st_uid, ::geteuid());
  // A missing socket file is the normal first launch, so it leaves no record.
  EXPECT_TRUE(inbox.records().empty());
}

TEST_F(GuardTest, LaterLaunchesHandOverInOrder) {
  Inbox& running = newInbox();
  ASSERT_EQ(claim(guard(running), running), Outcome::Listening);

  for (const char* link : {"dovra://auth/callback?code=a%22b#state", "dovra://second"}) {
    Inbox& later = newInbox();
    auto message = encodeHandOver("/home/me", {"/usr/bin/dovra", link});
    EXPECT_EQ(claim(guard(later), later, message), Outcome::HandedOver);
  }
  // The link arrives byte for byte: %22 is not decoded and #state is not cut off.
  EXPECT_EQ(running.next(),
            (HandOver{"/home/me", {"/usr/bin/dovra", "dovra://auth/callback?code=a%22b#state"}}));
  EXPECT_EQ(running.next(), (HandOver{"/home/me", {"/usr/bin/dovra", "dovra://second"}}));
  EXPECT_TRUE(isSocket(path));
}

TEST_F(GuardTest, InvalidUtf8IsDroppedAndTheNextMessageStillArrives) {
  Inbox& running = newInbox();
  ASSERT_EQ(claim(guard(running), running), Outcome::Listening);
  // The working directory ends at a pair of zero bytes, and single zeros separate the arguments.
  // The s suffix keeps those zeros in the string. Text after \0 must not start with a digit from 0
  // to 7, which would become part of the escape. The byte 0xFF never occurs in UTF-8.
  ASSERT_EQ(sendRaw(path, "/home\0\0dovra\0bad\xFF"s), 0);
  ASSERT_EQ(sendRaw(path, "no pair of zero bytes"), 0);
  ASSERT_EQ(sendRaw(path, "/home\0\0dovra\0good"s), 0);

  // The message without a pair of zero bytes is delivered, with an empty directory and one empty
  // argument, and is not recorded. Coming first, it also shows that the invalid one was dropped.
  EXPECT_EQ(running.next(), (HandOver{"", {""}}));
  EXPECT_EQ(running.next(), (HandOver{"/home", {"dovra", "good"}}));
  auto records = running.records();
  ASSERT_EQ(records.size(), 1u);
  EXPECT_EQ(records[0].first, DiagnosticLevel::Debug);
  EXPECT_EQ(records[0].second,
            "single_instance failed to be notified: stream did not contain valid UTF-8");
}

TEST_F(GuardTest, StaleSocketFileIsReplaced) {
  leaveStaleSocket(path);
  Inbox& inbox = newInbox();
  ASSERT_EQ(claim(guard(inbox), inbox), Outcome::Listening);
  Inbox& later = newInbox();
  // Nothing precedes the two zeros, so the directory is empty and "x" is the only argument.
  EXPECT_EQ(claim(guard(later), later, "\0\0x"s), Outcome::HandedOver);
  EXPECT_EQ(inbox.next(), (HandOver{"", {"x"}}));
}

TEST_F(GuardTest, AnyFileNobodyListensOnIsReplaced) {
  { std::ofstream(path) << "left over"; }  // connecting to it is refused
  Inbox& inbox = newInbox();
  ASSERT_EQ(claim(guard(inbox), inbox), Outcome::Listening);
  EXPECT_TRUE(isSocket(path));
}

TEST_F(GuardTest, OtherConnectFailuresStartNormallyAndLeaveThePathAlone) {
  std::string file = dir + "/not-a-directory";
  { std::ofstream(file) << "x"; }
  // The parent of this path is a regular file, so the failure is neither "no such file" nor
  // "refused", the two cases in which the guard goes on to bind.
  path = file + "/app_si.sock";  // connecting fails with ENOTDIR
  Inbox& inbox = newInbox();
  EXPECT_EQ(claim(guard(inbox), inbox), Outcome::NoListener);
  auto records = inbox.records();
  ASSERT_EQ(records.size(), 1u);
  // Debug, because the launch gave up at connecting; a failed bind is recorded as Error.
  EXPECT_EQ(records[0].first, DiagnosticLevel::Debug);
  EXPECT_EQ(records[0].second,
            "single_instance failed to notify - launching normally: " + osError(ENOTDIR));
  EXPECT_TRUE(std::filesystem::is_regular_file(file));
}

TEST_F(GuardTest, ALaterLaunchDoesNotWaitForEverOnAListenerThatIsNotServing) {
#if !defined(__linux__)
  GTEST_SKIP() << "only Linux makes a connection to a full listen queue wait (EAGAIN when "
                  "non-blocking); macOS refuses it at once";
#endif
  // A listener whose queue of waiting connections is full, and who never accepts.
  int listening = ::socket(AF_UNIX, SOCK_STREAM, 0);
  auto address = addressOf(path);
  ASSERT_EQ(::bind(listening, reinterpret_cast<sockaddr*>(&address), sizeof address), 0);
  ASSERT_EQ(::listen(listening, 1), 0);
  std::vector<int> queued;
  // Fills the queue until a connect fails. The sockets are non-blocking because a blocking connect
  // would hang here once the queue is full.
  for (;;) {
    int fd = ::socket(AF_UNIX, SOCK_STREAM, 0);
    ASSERT_EQ(::fcntl(fd, F_SETFL, O_NONBLOCK), 0);
    if (::connect(fd, reinterpret_cast<sockaddr*>(&address), sizeof address) != 0) {
      ::close(fd);
      break;
    }
    queued.push_back(fd);
  }
  Inbox& inbox = newInbox();
  // The short limit keeps the test quick: after 200 ms the launch stops waiting and starts without
  // a listener.
  auto& later = guard(inbox, HandOverLimits{.timeLimit = std::chrono::milliseconds(200)});
  EXPECT_EQ(later.claimOrHandOver("\0\0x"s), Outcome::NoListener);
  EXPECT_THAT(inbox.records(),
              ::testing::ElementsAre(::testing::Pair(
                  DiagnosticLevel::Debug,
                  "single_instance failed to notify - launching normally: " + osError(EAGAIN))));
  // The listener may only be busy, so its file must not be replaced as a stale one would be.
  EXPECT_TRUE(isSocket(path));
  for (int fd : queued) ::close(fd);
  ::close(listening);
}

TEST_F(GuardTest, BindFailureIsAnErrorRecordAndStartsNormally) {
  path = dir + "/missing-directory/app_si.sock";  // ENOENT on connect, then bind fails
  Inbox& inbox = newInbox();
  EXPECT_EQ(claim(guard(inbox), inbox), Outcome::NoListener);
  auto records = inbox.records();
  ASSERT_EQ(records.size(), 1u);
  // With no file to connect to, the guard tries to become the instance itself, so this failure
  // means that later launches cannot reach it.
  EXPECT_EQ(records[0].first, DiagnosticLevel::Error);
  EXPECT_EQ(records[0].second,
            "single_instance failed to listen to other processes - launching normally: " +
                osError(ENOENT));
}

TEST_F(GuardTest, CleanUpRemovesTheSocketFileAndStopsListening) {
  Inbox& inbox = newInbox();
  auto& running = guard(inbox);
  ASSERT_EQ(claim(running, inbox), Outcome::Listening);
  running.cleanUp();
  EXPECT_FALSE(std::filesystem::exists(path));
  // The file is gone, so the connection itself fails.
  EXPECT_EQ(sendRaw(path, "x"), -1);
  // The next launch becomes the running instance.
  Inbox& next = newInbox();
  EXPECT_EQ(claim(guard(next), next), Outcome::Listening);
}

TEST_F(GuardTest, CleanUpDoesNotWaitForAClientThatNeverFinishes) {
  Inbox& inbox = newInbox();
  auto& running = guard(inbox);
  ASSERT_EQ(claim(running, inbox), Outcome::Listening);
  // The stream never ends, so the guard cannot finish reading this message.
  int open = sendRaw(path, "partial", /*close=*/false);
  ASSERT_GE(open, 0);
  running.cleanUp();  // returns although the connection is still being read
  ::close(open);
  EXPECT_FALSE(std::filesystem::exists(path));
  // The part that did arrive must not be passed on as if it were a whole message.
  std::lock_guard lock(inbox.mutex);
  EXPECT_TRUE(inbox.messages.empty());
}

TEST_F(GuardTest, AGuardThatDidNotBindLeavesTheFileAtExit) {
  Inbox& first = newInbox();
  ASSERT_EQ(claim(guard(first), first), Outcome::Listening);
  // Another guard at the same path that did not bind (it found a listener) removes nothing.
  Inbox& second = newInbox();
  auto& other = guard(second);
  ASSERT_EQ(claim(other, second, "\0\0a"s), Outcome::HandedOver);
  other.cleanUp();
  EXPECT_TRUE(isSocket(path));
}

TEST_F(GuardTest, LaunchesAtTheSameInstantMakeExactlyOneInstance) {
  // Each round, several launches claim at once; every one but the winner hands over.
  for (int round = 0; round < 20; ++round) {
    constexpr int kLaunches = 6;
    // All six guards of a round record into this one inbox, and the winner's messages land there
    // too.
    Inbox& inbox = newInbox();
    std::vector<std::unique_ptr<SingleInstanceGuard>> launches;
    for (int i = 0; i < kLaunches; ++i)
      launches.push_back(std::make_unique<SingleInstanceGuard>(path, inbox.log()));
    // Sized beforehand so that each thread writes only its own slot, which needs no lock.
    std::vector<Outcome> outcomes(kLaunches);
    std::vector<std::thread> threads;
    for (int i = 0; i < kLaunches; ++i) {
      threads.emplace_back([&, i] {
        outcomes[i] = launches[i]->claimOrHandOver("\0\0launch "s + std::to_string(i));
      });
    }
    // Joining before any call to serve means the five losers complete their hand-over while the
    // winner is bound but not yet reading.
    for (auto& thread : threads) thread.join();
    auto listening = std::count(outcomes.begin(), outcomes.end(), Outcome::Listening);
    ASSERT_EQ(listening, 1) << "round " << round;
    EXPECT_EQ(std::count(outcomes.begin(), outcomes.end(), Outcome::HandedOver), kLaunches - 1);
    auto winner =
        std::find(outcomes.begin(), outcomes.end(), Outcome::Listening) - outcomes.begin();
    launches[winner]->serve(inbox.receiver(), startDetached);
    // Takes all 6 - 1 = 5 messages before cleanUp, which does not wait for open connections and
    // could cut one off. Removing the file then frees the path for the next round.
    for (int i = 0; i < kLaunches - 1; ++i) ASSERT_TRUE(inbox.next()) << "round " << round;
    launches[winner]->cleanUp();
    EXPECT_FALSE(std::filesystem::exists(path));
  }
}

TEST_F(GuardTest, LaterLaunchesWaitUntilTheInstanceServes) {
  Inbox& running = newInbox();
  auto& instance = guard(running);
  // Calls the guard directly, since claim() would serve at once and leave no gap to test.
  ASSERT_EQ(instance.claimOrHandOver(""), Outcome::Listening);
  Inbox& later = newInbox();
  // The hand-over succeeds although nobody is reading yet: the connection and its bytes wait in
  // the listening socket.
  EXPECT_EQ(claim(guard(later), later, "\0\0early"s), Outcome::HandedOver);
  {
    std::lock_guard lock(running.mutex);
    EXPECT_TRUE(running.messages.empty());
  }
  instance.serve(running.receiver(), startDetached);
  EXPECT_EQ(running.next(), (HandOver{"", {"early"}}));
}

TEST_F(GuardTest, CleanUpLeavesASocketThatReplacedItsOwn) {
  Inbox& first = newInbox();
  auto& older = guard(first);
  ASSERT_EQ(claim(older, first), Outcome::Listening);
  // The file goes (removed by hand, say) and a new launch becomes the instance.
  ::unlink(path.c_str());
  Inbox& second = newInbox();
  // With the file gone, this launch finds no listener and binds a new socket at the same path,
  // while the older guard still holds its own.
  ASSERT_EQ(claim(guard(second), second), Outcome::Listening);
  older.cleanUp();
  EXPECT_TRUE(isSocket(path));
  // A file on disk would not prove enough, so a message checks that the second instance can still
  // be reached through it.
  ASSERT_EQ(sendRaw(path, "\0\0still served"s), 0);
  EXPECT_EQ(second.next(), (HandOver{"", {"still served"}}));
}

TEST_F(GuardTest, TheSocketIsOwnerOnlyWhateverTheUmaskAndLeavesNothingBeside) {
  // With a umask of 0 nothing is masked out, so the 0600 found below has to come from the guard
  // itself.
  mode_t previous = ::umask(0);
  Inbox& inbox = newInbox();
  auto outcome = claim(guard(inbox), inbox);
  // umask can only be read by setting it, so this one call restores the old value and returns the
  // one the claim left. It comes before the first ASSERT, which could otherwise end the test with
  // the umask still at 0.
  EXPECT_EQ(::umask(previous), 0u);  // the claim left the process umask alone
  ASSERT_EQ(outcome, Outcome::Listening);
  struct stat info {};
  ASSERT_EQ(::lstat(path.c_str(), &info), 0);
  EXPECT_EQ(info.st_mode & 0777, 0600u);
  std::vector<std::string> entries;
  for (const auto& entry : std::filesystem::directory_iterator(dir))
    entries.push_back(entry.path().filename().string());
  // Directory order is unspecified. The lock file is the one thing that remains beside the socket.
  std::sort(entries.begin(), entries.end());
  EXPECT_EQ(entries, (std::vector<std::string>{"io_dovraapp_desktop_si.sock",
                                               "io_dovraapp_desktop_si.sock.lock"}));
}

// Peers that send too much, too slowly or not at all are dropped; the launches among them
// are still served.
TEST_F(GuardTest, MisbehavingPeersAreDroppedAndLaunchesStillServed) {
  // Small enough for each case to cross one limit quickly: 64 KiB against 1024 bytes, silence
  // beyond 300 ms, six connections against four.
  HandOverLimits limits{
      .maxBytes = 1024, .timeLimit = std::chrono::milliseconds(300), .maxOpen = 4};
  struct Case {
    const char* name;
    std::function<std::vector<int>(const std::string& path)> misbehave;  // fds to keep open
    std::string recorded;
  };
  const Case cases[] = {
      {"oversized",
       [](const std::string& p) {
         ::signal(SIGPIPE, SIG_IGN);  // the listener drops it while this still writes
         int fd = ::socket(AF_UNIX, SOCK_STREAM, 0);
         auto address = addressOf(p);
         ::connect(fd, reinterpret_cast<sockaddr*>(&address), sizeof address);
         // The listener may drop the connection partway, so a short or failed write is expected
         // and its result is ignored.
         std::string big(64 * 1024, 'x');
         (void)!::write(fd, big.data(), big.size());
         return std::vector<int>{fd};
       },
       "single_instance failed to be notified: the hand-over is larger than 1024 bytes"},
      {"silent", [](const std::string& p) { return std::vector<int>{sendRaw(p, "", false)}; },
       "single_instance failed to be notified: the hand-over did not end within 300 ms"},
      {"half sent",
       [](const std::string& p) { return std::vector<int>{sendRaw(p, "/x\0\0y"s, false)}; },
       "single_instance failed to be notified: the hand-over did not end within 300 ms"},
      {"more at once than are read",
       [](const std::string& p) {
         std::vector<int> fds;
         // The fifth connection already finds four open, so the one open longest has to make room.
         for (int i = 0; i < 6; ++i) fds.push_back(sendRaw(p, "", false));
         return fds;
       },
       "single_instance failed to be notified: too many connections at once: the longest open "
       "one was dropped"},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    Inbox& inbox = newInbox();
    auto& running = guard(inbox, limits);
    ASSERT_EQ(claim(running, inbox), Outcome::Listening);
    auto held = c.misbehave(path);
    ASSERT_EQ(sendRaw(path, "/home\0\0dovra\0dovra://link"s), 0);
    // next() returns the earliest message, so this also shows that nothing from the misbehaving
    // peer was delivered ahead of the link.
    EXPECT_EQ(inbox.next(), (HandOver{"/home", {"dovra", "dovra://link"}}));
    // The misbehaving peer's record comes, at the latest, when its time is up.
    std::unique_lock lock(inbox.mutex);
    // Reads diagnostics directly because the lock is already held; records() would lock the same
    // mutex again. The record may have come before the link, and the predicate then holds at once.
    bool recorded = inbox.changed.wait_for(lock, std::chrono::seconds(10), [&] {
      return std::any_of(inbox.diagnostics.begin(), inbox.diagnostics.end(),
                         [&](const auto& record) { return record.second == c.recorded; });
    });
    EXPECT_TRUE(recorded);
    // Released before cleanUp, so that a guard thread still recording can take the mutex and
    // finish.
    lock.unlock();
    for (int fd : held) ::close(fd);
    running.cleanUp();
  }
}

// The next three need a second user: they run as root and switch a child to "nobody".
class OtherUserGuardTest : public GuardTest {
 protected:
  void SetUp() override {
    // GTEST_SKIP returns from here, so the fixture's directory is never made and the test body
    // does not run.
    if (::geteuid() != 0) GTEST_SKIP() << "needs root to act as another user";
    GuardTest::SetUp();
  }
};

TEST_F(OtherUserGuardTest, PermissionDeniedStartsNormallyAndLeavesTheFile) {
  Inbox& running = newInbox();
  ASSERT_EQ(claim(guard(running), running), Outcome::Listening);
  // A failed expectation in the child would not reach the parent's results, so the exit status
  // says what went wrong: 1 for the outcome, 2 for the record.
  int status = runAsOtherUser([&] {
    std::string recorded;
    SingleInstanceGuard other(path,
                              [&](DiagnosticLevel, const std::string& text) { recorded = text; });
    auto outcome = other.claimOrHandOver("\0\0x"s);
    if (outcome != Outcome::NoListener) return 1;
    if (recorded != "single_instance failed to notify - launching normally: " + osError(EACCES))
      return 2;
    return 0;
  });
  EXPECT_EQ(status, 0);
  EXPECT_TRUE(isSocket(path));
  // The running instance still works.
  Inbox& later = newInbox();
  EXPECT_EQ(claim(guard(later), later, "\0\0y"s), Outcome::HandedOver);
  EXPECT_EQ(running.next(), (HandOver{"", {"y"}}));
}

TEST_F(OtherUserGuardTest, ConnectionsFromAnotherUserAreDropped) {
  Inbox& running = newInbox();
  ASSERT_EQ(claim(guard(running), running), Outcome::Listening);
  ::chmod(path.c_str(), 0666);  // even if the file mode lets them in
  int status = runAsOtherUser([&] {
    ::signal(SIGPIPE, SIG_IGN);  // the guard may drop the connection while this still writes
    // Returns 0 once connected, even if the write is cut short, so status 0 proves that the file
    // mode let the other user in.
    return sendRaw(path, "/evil\0\0dovra\0dovra://x"s) == 0 ? 0 : 1;
  });
  ASSERT_EQ(status, 0);
  ASSERT_EQ(sendRaw(path, "/mine\0\0dovra"s), 0);
  // This is the first message to arrive, so the other user's earlier one was not delivered.
  EXPECT_EQ(running.next(), (HandOver{"/mine", {"dovra"}}));
  auto records = running.records();
  ASSERT_EQ(records.size(), 1u);
  EXPECT_THAT(records[0].second, StartsWith("single_instance failed to be notified: "));
  EXPECT_THAT(records[0].second, HasSubstr("another user"));
}

TEST_F(OtherUserGuardTest, NeverHandsOverToAListenerOfAnotherUser) {
  int ready[2];
  // The child waits for the end of this pipe, which comes only when every write end is closed.
  // That is why it closes its own copy first.
  int release[2];
  ASSERT_EQ(::pipe(ready), 0);
  ASSERT_EQ(::pipe(release), 0);
  ::chmod(dir.c_str(), 0777);
  pid_t child = ::fork();
  if (child == 0) {
    // Squats on the path with a socket anyone may connect to, until released.
    ::close(ready[0]);
    ::close(release[1]);
    if (::setgid(kNobody) != 0 || ::setuid(kNobody) != 0) ::_exit(90);
    int fd = ::socket(AF_UNIX, SOCK_STREAM, 0);
    auto address = addressOf(path);
    ::umask(0);
    if (::bind(fd, reinterpret_cast<sockaddr*>(&address), sizeof address) != 0) ::_exit(91);
    ::listen(fd, 4);
    // The byte is sent only after bind and listen, so the parent cannot claim before the foreign
    // socket is in place.
    char byte = 1;
    (void)!::write(ready[1], &byte, 1);
    (void)!::read(release[0], &byte, 1);
    ::_exit(0);
  }
  ::close(ready[1]);
  ::close(release[0]);
  // Ends the child however the test ends.
  struct Release {
    pid_t child;
    int fd;
    // Closing the write end makes the child's read return 0, upon which it exits; waitpid then
    // reaps it. As a destructor, this also runs when an ASSERT leaves the test early.
    ~Release() {
      ::close(fd);
      int status = 0;
      ::waitpid(child, &status, 0);
    }
  } releaseChild{child, release[1]};
  char byte = 0;
  // Blocks until the child listens. If the child exits early, its end of the pipe closes, read
  // returns 0 and the test fails instead of hanging.
  ASSERT_EQ(::read(ready[0], &byte, 1), 1);
  ::close(ready[0]);

  Inbox& inbox = newInbox();
  // The test runs as root, whom file modes do not hold back, so it is the owner check that has to
  // refuse this listener.
  EXPECT_EQ(claim(guard(inbox), inbox, "\0\0secret"s), Outcome::NoListener);
  auto records = inbox.records();
  ASSERT_EQ(records.size(), 1u);
  EXPECT_EQ(records[0].second,
            "single_instance failed to notify - launching normally: the socket at " + path +
                " belongs to another user");
  // The other user's file is left in place, not replaced like a stale one.
  EXPECT_TRUE(isSocket(path));
}

}  // namespace
}  // namespace dovra
