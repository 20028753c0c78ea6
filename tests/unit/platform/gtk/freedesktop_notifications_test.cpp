// The freedesktop notification sender against the fake notification server on a private
// session bus: what `Notify` carries, when delivery counts as confirmed, and how clicks and
// dismissals are answered. Needs dbus-daemon and /usr/bin/python3 with python3-dbus.
#include <gio/gio.h>
#include <signal.h>
#include <sys/wait.h>
#include <unistd.h>

#include <fstream>
#include <thread>

#include <gtest/gtest.h>
#include <nlohmann/json.hpp>

#include "kit/eventually.h"
#include "kit/temp_dir.h"
#include "platform/gtk/freedesktop_notifications.h"

namespace dovra {
namespace {

using nlohmann::json;

const std::string kFakeServer = std::string(DOVRA_SOURCE_DIR) + "/tests/e2e/fake_notifyd.py";

// Owns at most one child, with pid_ at -1 for none. Declaring the moves removes the copies, so two
// objects do not end up signalling the same child.
class ChildProcess {
 public:
  ChildProcess() = default;
  explicit ChildProcess(std::vector<std::string> argv) {
    // execv does not search PATH, so argv[0] must be a full path. If it fails, _exit leaves the
    // child at once, without running the exit handlers it inherited from the test program. A
    // failed fork leaves pid_ at -1, which stop() ignores.
    pid_ = ::fork();
    if (pid_ == 0) {
      std::vector<char*> args;
      for (auto& a : argv) args.push_back(a.data());
      // execv reads the arguments up to a null pointer.
      args.push_back(nullptr);
      ::execv(args[0], args.data());
      ::_exit(127);
    }
  }
  ChildProcess(ChildProcess&& other) noexcept : pid_(std::exchange(other.pid_, -1)) {}
  ChildProcess& operator=(ChildProcess&& other) noexcept {
    // The old child must be stopped before pid_ is overwritten, or it would run on with nobody to
    // end or reap it.
    stop();
    pid_ = std::exchange(other.pid_, -1);
    return *this;
  }
  ~ChildProcess() { stop(); }

  void stop() {
    // Also keeps kill from being given 0 or -1, which would signal a whole group of processes
    // instead of one child.
    if (pid_ <= 0) return;
    ::kill(pid_, SIGTERM);
    ::waitpid(pid_, nullptr, 0);
    // Makes a second stop, such as the destructor's after TearDown, do nothing; the system may
    // have given the old pid to another process by then.
    pid_ = -1;
  }

 private:
  pid_t pid_ = -1;
};

// Spins the default main context until `condition` holds (false after `limit`).
bool spinUntil(const std::function<bool()>& condition,
               std::chrono::milliseconds limit = std::chrono::seconds(20)) {
  auto deadline = std::chrono::steady_clock::now() + limit;
  while (!condition()) {
    if (std::chrono::steady_clock::now() > deadline) return false;
    // A turn that does not block, so that the deadline is looked at even when nothing arrives; the
    // short sleep keeps the wait from using a whole core.
    g_main_context_iteration(nullptr, FALSE);
    std::this_thread::sleep_for(std::chrono::milliseconds(2));
  }
  return true;
}

// Reads one JSON value from each line. A file that does not exist yet gives an empty list, so this
// can be polled.
std::vector<json> records(const std::filesystem::path& file) {
  std::vector<json> out;
  std::ifstream in(file);
  for (std::string line; std::getline(in, line);) out.push_back(json::parse(line));
  return out;
}

// Keeps the order of the file, which lets the tests match the i-th record with the i-th delivery.
std::vector<json> recordsOf(const std::filesystem::path& file, const std::string& method) {
  std::vector<json> out;
  for (auto& r : records(file))
    if (r["method"] == method) out.push_back(r);
  return out;
}

// One private bus for the whole program: GDBus keeps its session-bus connection for the
// life of the process.
class NotificationServer : public ::testing::Test {
 protected:
  static void SetUpTestSuite() {
    dir_ = new test::TempDir();
    auto socket = (dir_->path() / "bus").string();
    // A session bus with dbus-daemon's own limit of calls awaiting a reply per connection
    // (desktop sessions raise it; a sender must not count on that).
    auto config = dir_->path() / "session.conf";
    std::ofstream(config) << R"(<!DOCTYPE busconfig PUBLIC
 "-//freedesktop//DTD D-Bus Bus Configuration 1.0//EN"
 "http://www.freedesktop.org/standards/dbus/1.0/busconfig.dtd">
<busconfig>
  <type>session</type>
  <listen>unix:path=)" << socket
                          << R"(</listen>
  <policy context="default">
    <allow send_destination="*" eavesdrop="true"/>
    <allow eavesdrop="true"/>
    <allow own="*"/>
  </policy>
  <limit name="max_replies_per_connection">128</limit>
</busconfig>
)";
    // --nofork keeps the daemon as the direct child, so the pid held here is the one to stop.
    bus_ = new ChildProcess(
        {"/usr/bin/dbus-daemon", "--config-file=" + config.string(), "--nofork", "--nopidfile"});
    // The address is set only once the socket exists, and before any test asks for the session
    // bus.
    ASSERT_TRUE(test::eventually([&] { return std::filesystem::exists(socket); }));
    ::setenv("DBUS_SESSION_BUS_ADDRESS", ("unix:path=" + socket).c_str(), 1);
  }
  static void TearDownTestSuite() {
    delete bus_;
    delete dir_;
  }
  // Leaves the bus without a notification service, as the test of the missing service needs. It
  // runs after the test body, when that test's sender is already destroyed.
  void TearDown() override { server_.stop(); }

  // (Re)starts the fake server with these capabilities; returns its record file.
  std::filesystem::path startServer(const std::string& capabilities, bool withholdReplies = false) {
    // Needed although the assignment below stops the old server too: that happens only after the
    // new one has been forked, and both serve the same bus name.
    server_.stop();
    // A new name for each start, so that neither old records nor an old .ready file is taken for
    // the new server's.
    auto record = dir_->path() / ("record-" + std::to_string(++serverCount_));
    std::vector<std::string> argv{"/usr/bin/python3", kFakeServer, record.string(),
                                  "--capabilities", capabilities};
    if (withholdReplies) argv.push_back("--withhold-replies");
    server_ = ChildProcess(argv);
    EXPECT_TRUE(
        test::eventually([&] { return std::filesystem::exists(record.string() + ".ready"); }));
    return record;
  }

  // Delivers and waits for the confirmation callback; returns what it said.
  std::optional<bool> deliver(gtk::FreedesktopNotifications& sender,
                              platform::Notification notification) {
    // Shared with the callback, which may still run after the wait has timed out and this function
    // has returned.
    auto confirmed = std::make_shared<std::optional<bool>>();
    sender.deliver(notification, [confirmed](bool delivered) { *confirmed = delivered; });
    spinUntil([&] { return confirmed->has_value(); });
    // Empty when no answer came in time. That equals neither true nor false, so the callers'
    // comparisons fail instead of passing for an unconfirmed delivery.
    return *confirmed;
  }

  // Plays the user through the fake server's own test interface. The call waits for its reply
  // without turning the default main context, so a test must spin afterwards to see how the sender
  // reacts.
  static void callServer(const char* method, guint32 id) {
    GDBusConnection* bus = g_bus_get_sync(G_BUS_TYPE_SESSION, nullptr, nullptr);
    GVariant* reply = g_dbus_connection_call_sync(
        bus, "org.freedesktop.Notifications", "/org/freedesktop/Notifications",
        "io.dovraapp.test.FakeNotifyd", method, g_variant_new("(u)", id), nullptr,
        G_DBUS_CALL_FLAGS_NONE, 5000, nullptr, nullptr);
    if (reply) g_variant_unref(reply);
    // Gives back only the reference taken here; GDBus shares the connection with its other users
    // in the process.
    g_object_unref(bus);
  }

  // Pointers, so that the bus and its directory live exactly from the suite's setup to its
  // teardown.
  static test::TempDir* dir_;
  static ChildProcess* bus_;
  ChildProcess server_;
  static int serverCount_;
};

test::TempDir* NotificationServer::dir_ = nullptr;
ChildProcess* NotificationServer::bus_ = nullptr;
int NotificationServer::serverCount_ = 0;

TEST_F(NotificationServer, NoServiceMeansUnconfirmedThenAServiceThatAppearsIsUsed) {
  gtk::FreedesktopNotifications sender;
  EXPECT_EQ(deliver(sender, {"t", "b", std::nullopt}), false);

  auto record = startServer("body");
  // The same sender as before, so having found no service must not be remembered.
  EXPECT_EQ(deliver(sender, {"t", "b", std::nullopt}), true);
  ASSERT_EQ(recordsOf(record, "Notify").size(), 1u);
}

TEST_F(NotificationServer, NotifyCarriesSummaryBodyAndHints) {
  auto record = startServer("body");
  gtk::FreedesktopNotifications sender;
  ASSERT_EQ(deliver(sender, {"dovra", "", std::nullopt}), true);
  // The macOS name of the default sound is sent as "message-new-instant", while another name such
  // as "bell" goes out unchanged. Without a sound the hint is left out altogether.
  ASSERT_EQ(deliver(sender, {"Hi", "a < b & c", "NSUserNotificationDefaultSoundName"}), true);
  ASSERT_EQ(deliver(sender, {"", "x", "bell"}), true);
  auto sent = recordsOf(record, "Notify");
  ASSERT_EQ(sent.size(), 3u);
  for (const auto& n : sent) {
    EXPECT_EQ(n["app_name"], "dovra");
    EXPECT_EQ(n["replaces_id"], 0);
    // No click action was given, so none is offered; a notification with one carries "default" and
    // "Show".
    EXPECT_EQ(n["actions"], json::array());
    EXPECT_EQ(n["hints"]["desktop-entry"], "io.dovraapp.desktop");
  }
  EXPECT_EQ(sent[0]["summary"], "dovra");
  EXPECT_EQ(sent[0]["body"], "");
  EXPECT_FALSE(sent[0]["hints"].contains("sound-name"));
  EXPECT_EQ(sent[1]["summary"], "Hi");
  EXPECT_EQ(sent[1]["body"], "a < b & c");  // no markup support: sent as written
  EXPECT_EQ(sent[1]["hints"]["sound-name"], "message-new-instant");
  EXPECT_EQ(sent[2]["summary"], "");
  EXPECT_EQ(sent[2]["hints"]["sound-name"], "bell");
}

TEST_F(NotificationServer, BodyIsEscapedForServersThatReadMarkup) {
  auto record = startServer("body,body-markup");
  gtk::FreedesktopNotifications sender;
  ASSERT_EQ(deliver(sender, {"t", "<b>a</b> & c", std::nullopt}), true);
  auto sent = recordsOf(record, "Notify");
  ASSERT_EQ(sent.size(), 1u);
  // Each character is escaped once: the ampersand of "&lt;" must not become "&amp;" in turn.
  EXPECT_EQ(sent[0]["body"], "&lt;b&gt;a&lt;/b&gt; &amp; c");
}

TEST_F(NotificationServer, ClickedAndDismissedNotificationsAreClosed) {
  auto record = startServer("body");
  gtk::FreedesktopNotifications sender;
  ASSERT_EQ(deliver(sender, {"one", "", std::nullopt}), true);
  ASSERT_EQ(deliver(sender, {"two", "", std::nullopt}), true);
  ASSERT_EQ(deliver(sender, {"three", "", std::nullopt}), true);
  auto sent = recordsOf(record, "Notify");
  ASSERT_EQ(sent.size(), 3u);
  // The ids are taken from the server's records, as deliver does not hand them out.
  callServer("Click", sent[0]["id"].get<guint32>());
  callServer("Dismiss", sent[1]["id"].get<guint32>());
  callServer("Click", 999);  // not ours: left alone
  // At least two rather than exactly two, so that a stray third close also ends the wait and then
  // shows in the comparison below.
  ASSERT_TRUE(spinUntil([&] { return recordsOf(record, "CloseNotification").size() >= 2; }));
  // Give a stray close for 999 or "three" the chance to show up before looking.
  spinUntil([] { return false; }, std::chrono::milliseconds(200));
  std::vector<json> closed;
  for (auto& r : recordsOf(record, "CloseNotification")) closed.push_back(r["id"]);
  EXPECT_EQ(closed, (std::vector<json>{sent[0]["id"], sent[1]["id"]}));
}

TEST_F(NotificationServer, AClickOnANotificationWithAClickActionRunsItOnceAndNothingElseDoes) {
  auto record = startServer("body");
  gtk::FreedesktopNotifications sender;
  int clicksOnFirst = 0, clicksOnDismissed = 0;
  platform::Notification first{"first", "", std::nullopt, [&] { ++clicksOnFirst; }};
  platform::Notification dismissed{"dismissed", "", std::nullopt, [&] { ++clicksOnDismissed; }};
  ASSERT_EQ(deliver(sender, first), true);
  ASSERT_EQ(deliver(sender, dismissed), true);
  auto sent = recordsOf(record, "Notify");
  ASSERT_EQ(sent.size(), 2u);
  EXPECT_EQ(sent[0]["actions"], json::array({"default", "Show"}));
  callServer("Dismiss", sent[1]["id"].get<guint32>());
  callServer("Click", sent[1]["id"].get<guint32>());  // a click after the dismissal: too late
  callServer("Click", sent[0]["id"].get<guint32>());
  callServer("Click", sent[0]["id"].get<guint32>());  // closed by the first click
  ASSERT_TRUE(spinUntil([&] { return recordsOf(record, "CloseNotification").size() >= 2; }));
  // The wait above ends with the second close; further turns let an action that runs wrongly raise
  // its counter before the counters are read.
  spinUntil([] { return false; }, std::chrono::milliseconds(200));
  EXPECT_EQ(clicksOnFirst, 1);
  EXPECT_EQ(clicksOnDismissed, 0);
}

TEST_F(NotificationServer, ABurstBeyondTheBusLimitOfAwaitedRepliesIsDeliveredInFull) {
  auto record = startServer("body");
  gtk::FreedesktopNotifications sender;
  // Far more than the 128 awaited replies that the bus configuration allows a connection, so
  // sending all the calls at once would have some refused.
  constexpr int kBurst = 1000;
  int confirmed = 0;
  int refused = 0;
  for (int i = 0; i < kBurst; ++i) {
    sender.deliver({"n" + std::to_string(i), "", std::nullopt},
                   [&](bool delivered) { ++(delivered ? confirmed : refused); });
  }
  // Refusals count towards the end as well, so that a refused delivery is reported as such and not
  // as a timeout.
  ASSERT_TRUE(spinUntil([&] { return confirmed + refused == kBurst; }, std::chrono::seconds(60)));
  EXPECT_EQ(refused, 0);
  auto sent = recordsOf(record, "Notify");
  ASSERT_EQ(sent.size(), static_cast<size_t>(kBurst));
  // The burst must also arrive in the order asked.
  for (int i = 0; i < kBurst; ++i) EXPECT_EQ(sent[i]["summary"], "n" + std::to_string(i));
}

TEST_F(NotificationServer, DeliverIsCallableFromAnyThreadAndNeverBlocks) {
  auto record = startServer("body", /*withholdReplies=*/true);
  gtk::FreedesktopNotifications sender;
  // Shared: the withheld calls fail later, when the server goes away.
  auto answered = std::make_shared<std::atomic<int>>(0);
  std::thread worker([&] {
    for (int i = 0; i < 20; ++i)
      sender.deliver({"n", "", std::nullopt}, [answered](bool) { ++*answered; });
  });
  worker.join();  // returns at once although the server never answers
  // All 20 calls are recorded with no reply given, and the counter still at 0 shows that a
  // confirmation comes from the reply, not from sending.
  ASSERT_TRUE(spinUntil([&] { return recordsOf(record, "Notify").size() == 20; }));
  EXPECT_EQ(answered->load(), 0);
}

}  // namespace
}  // namespace dovra
