/*
 * Runs the whole start-up against a fake platform and checks what it leaves behind. Harness
 * collects the services and shell parts, hands startApplication a factory for the fake, and keeps
 * that fake so a test can look at its windows, scripts and menus after the run. Setup steps and
 * run events write to one shared log, whose order is what many of the tests compare. A scenario
 * callback plays the part of the main loop by calling the application delegate directly. Failures
 * that end the process are run as death tests, which check the exit status and the message.
 */
#include <gtest/gtest.h>
#include <pthread.h>
#include <sys/wait.h>

#include <algorithm>
#include <atomic>
#include <stdexcept>
#include <thread>

#include "kit/fake_platform.h"
#include "program/program.h"
#include "program/startup.h"

namespace dovra {
namespace {

using platform::NavigationDecision;
using test::FakePlatform;
using test::FakeWindow;

// Built once, on first use, and shared by the tests of this process. A failed build throws, so the
// test that asked first fails with the builder's own error text.
const CompiledContext& compiledIn() {
  static const CompiledContext context = [] {
    auto built = buildCompiledContext();
    if (!built) throw std::runtime_error(built.error());
    return std::move(built).value();
  }();
  return context;
}

// Has the signature startApplication expects of a settings builder. Each start gets a copy, so the
// shared context stays unchanged for the comparisons made after the run.
Result<CompiledContext> contextCopy() { return compiledIn(); }

// How a service's page script is expected to arrive in the window: inside a function of its own,
// so its var declarations do not become globals of the page. The bridge's scripts are expected
// without this wrapper.
std::string wrapped(const std::string& source) { return "(function () { " + source + " })();"; }

// Everything one start-up with the fake platform leaves behind.
struct Harness {
  AppBuilder builder;
  ShellParts parts;
  std::vector<std::string> log;
  // Null until the factory has run inside start. It does not own the fake; platformOwner_ does,
  // which keeps the fake readable after startApplication has returned.
  FakePlatform* platform = nullptr;
  // Called on the new fake before the application receives it, so this is the place to inject
  // errors or window callbacks.
  std::function<void(FakePlatform&)> configure;
  FakePlatform::Scenario scenario;

  // Makes a service whose setup step logs its name, followed by its settings section as JSON if it
  // was given one. The step captures this, so the harness must neither move nor go away while the
  // service is in use. An empty script means the service has no page script at all.
  Service service(std::string name, std::string script = "", bool mainFrameOnly = true) {
    Service s;
    s.name = name;
    if (!script.empty()) s.pageScript = PageScript{script, mainFrameOnly};
    s.setup = [this, name](App&, const nlohmann::json* section) -> Status {
      log.push_back("setup " + name + (section ? " " + section->dump() : ""));
      return {};
    };
    return s;
  }

  // Performs one complete run and returns its exit status. Anything a test wants to change, such
  // as scenario, configure or parts, has to be set before this call.
  int start(SetupHook hook = {}, RunCallback runCallback = {}) {
    if (hook) builder.setSetupHook(std::move(hook));
    PlatformFactory factory =
        [this](const platform::AppIdentity&) -> Result<std::unique_ptr<platform::Platform>> {
      platformOwner_ = std::make_unique<FakePlatform>();
      platform = platformOwner_.get();
      platform->scenario = scenario;
      if (configure) configure(*platform);
      // The application gets a borrowed platform while the harness keeps the real one. Handing
      // over the owner would leave the tests with no say in how long the fake lives.
      return platform->borrow();
    };
    return startApplication(builder, contextCopy, factory, parts,
                            ProcessEnvironment{{"dovra"}, "/"}, std::move(runCallback));
  }

 private:
  std::unique_ptr<FakePlatform> platformOwner_;
};

// The bridge's scripts come first in every web view.
class StubBridge final : public BridgeHost {
 public:
  // The first script carries the label it was asked for, so the expected "bridge one main" also
  // shows that the window's own label was passed in.
  std::vector<platform::UserScript> initScripts(const std::string& label) override {
    std::vector<platform::UserScript> scripts(2);
    scripts[0].source = "bridge one " + label;
    scripts[1].source = "bridge two";
    return scripts;
  }
  void onScriptMessage(const std::string&, platform::ScriptMessage) override {}
  std::optional<std::string> judgeCallHead(const std::string&, std::string_view) override {
    return std::string();
  }
  void onSchemeRequest(const std::string&, platform::SchemeRequest) override {}
};

std::vector<std::string> sources(const std::vector<platform::UserScript>& scripts) {
  std::vector<std::string> out;
  for (const auto& s : scripts) out.push_back(s.source);
  return out;
}

class StartupTest : public ::testing::Test {
 protected:
  // In this style a death test starts the test program afresh for the dying statement instead of
  // going on in a plain fork. That matters here because start-up uses threads, and a fork carries
  // over only the thread that called it.
  void SetUp() override { GTEST_FLAG_SET(death_test_style, "threadsafe"); }
};

TEST_F(StartupTest, PageScriptsFollowTheServiceListAfterTheBridgeScripts) {
  // The program's services in two orders; the second also registers "opener" again.
  struct Case {
    std::vector<std::string> order;
    std::vector<std::string> expected;
  };
  // In the third row "opener" is registered twice. The later registration replaces the earlier one
  // and takes its place at the end, so "link" appears once, after "notify" and "page".
  for (const auto& c : {
           Case{{"opener", "notification", "oauth-bridge"}, {"link", "notify", "page"}},
           Case{{"oauth-bridge", "notification", "opener"}, {"page", "notify", "link"}},
           Case{{"opener", "notification", "oauth-bridge", "opener"}, {"notify", "page", "link"}},
       }) {
    Harness h;
    std::map<std::string, std::string> scripts = {
        {"opener", "link"}, {"notification", "notify"}, {"oauth-bridge", "page"}};
    h.builder.registerService(h.service("single-instance"));  // no script
    for (const auto& name : c.order) h.builder.registerService(h.service(name, scripts[name]));
    h.parts.ownServices = [&] {
      return std::vector<Service>{h.service("path", "paths"), h.service("event", "events", false)};
    };
    h.parts.installBridge = [&](App& app) {
      app.setBridge(std::make_unique<StubBridge>());
      return h.service("__SHELL_CHANNEL__");
    };
    EXPECT_EQ(h.start(), 0);

    ASSERT_EQ(h.platform->windows.size(), 1u);
    const FakeWindow& window = *h.platform->windows[0];
    // The expected order is the bridge's scripts, then those of the program's services, then those
    // of the shell's own services. "single-instance" and the channel service have no script and
    // leave no gap or empty entry.
    std::vector<std::string> expected = {"bridge one main", "bridge two"};
    for (const auto& s : c.expected) expected.push_back(wrapped(s));
    expected.push_back(wrapped("paths"));
    expected.push_back(wrapped("events"));
    EXPECT_EQ(sources(window.scripts), expected);
    // The last script belongs to "event", the one service here made with mainFrameOnly set to
    // false.
    EXPECT_FALSE(window.scripts.back().mainFrameOnly);  // the service's flag is kept
    EXPECT_TRUE(window.scripts.front().mainFrameOnly);
  }
}

TEST_F(StartupTest, TheWindowOpensAtTheFrontEndUrlWithTheCompiledInSettings) {
  Harness h;
  EXPECT_EQ(h.start(), 0);
  ASSERT_EQ(h.platform->windows.size(), 1u);
  const FakeWindow& window = *h.platform->windows[0];
  // Compared with the compiled-in settings themselves, so the test holds for whatever front-end
  // address the build uses.
  EXPECT_EQ(window.url, compiledIn().settings.frontEndUrl.href());
  EXPECT_EQ(window.settings.title, "dovra");
  EXPECT_EQ(window.settings.width, 1400);
  EXPECT_EQ(window.settings.minHeight, 700);
  EXPECT_EQ(h.platform->defaultIcon, std::vector<uint8_t>(compiledIn().defaultWindowIcon.begin(),
                                                          compiledIn().defaultWindowIcon.end()));
  EXPECT_EQ(h.platform->iconWidth, 32);
  EXPECT_EQ(h.platform->iconHeight, 32);
}

TEST_F(StartupTest, ServicesAreSetUpOnceShellServicesFirstProgramServicesInListOrder) {
  Harness h;
  for (auto name : {"single-instance", "opener", "deep-link", "notification"})
    h.builder.registerService(h.service(name));
  // Without a setup step the service leaves no line in the log, yet its name must still be in the
  // list read at the ready event.
  Service noSetup;
  noSetup.name = "oauth-bridge";
  h.builder.registerService(noSetup);
  h.parts.installMenu = [&](App&) -> Status {
    h.log.push_back("menu");
    return {};
  };
  h.parts.ownServices = [&] { return std::vector<Service>{h.service("path"), h.service("event")}; };
  // Logs whether ProcessEnvironment can already be found in the state. The bridge step must come
  // after it is stored, and the expected log holds the longer text.
  h.parts.installBridge = [&](App& app) {
    h.log.push_back(app.state().find<ProcessEnvironment>() ? "bridge (environment stored)"
                                                           : "bridge");
    return h.service("__SHELL_CHANNEL__");
  };
  std::vector<std::string> namesAtReady;
  EXPECT_EQ(h.start([&](App& app) -> Status {
    h.log.push_back("setup hook");
    namesAtReady = app.services().names();
    // By the time the hook runs every setup step is done. A second call must succeed and do
    // nothing; a step that ran again would add a line to the log compared below.
    EXPECT_EQ(app.setUpServices().ok(), true);  // nothing left to set up: no step runs twice
    return {};
  }),
            0);
  // The shell comes first: menu, own services, then the bridge and the service it returns. The
  // program's services follow in list order, and the hook is last. Of these services only
  // deep-link has a section in the settings, so only its line carries JSON.
  EXPECT_EQ(h.log, (std::vector<std::string>{
                       "menu",
                       "setup path",
                       "setup event",
                       "bridge (environment stored)",
                       "setup __SHELL_CHANNEL__",
                       "setup single-instance",
                       "setup opener",
                       R"(setup deep-link {"desktop":{"schemes":["dovra"]}})",
                       "setup notification",
                       "setup hook",
                   }));
  // Registration order differs from setup order: the program's services stand first here, although
  // they are set up after the shell's.
  EXPECT_EQ(namesAtReady,
            (std::vector<std::string>{"single-instance", "opener", "deep-link", "notification",
                                      "oauth-bridge", "path", "event", "__SHELL_CHANNEL__"}));
}

TEST_F(StartupTest, TheProgramRegistersItsServicesInTheFixedOrder) {
  AppBuilder builder;
  // Runs the program's real configuration, so adding, removing or moving a service there means
  // changing this list as well.
  configureProgram(builder);
  EXPECT_EQ(builder.serviceNames(),
            (std::vector<std::string>{"single-instance", "opener", "deep-link", "notification",
                                      "download", "oauth-bridge", "load-failure", "web-content"}));
  EXPECT_TRUE(builder.setupHook());
}

TEST_F(StartupTest, TheShellsOwnPartsComeInTheirOrderWithTheDefaultMenu) {
  Harness h;
  h.parts = shellParts();
  EXPECT_EQ(h.start(), 0);
  ASSERT_EQ(h.platform->installedMenus.size(), 1u);
  ASSERT_FALSE(h.platform->installedMenus[0].menus.empty());
  EXPECT_EQ(h.platform->installedMenus[0].menus[0].title, "dovra");
  auto services = std::vector<std::string>{"path", "event",     "window", "webview",
                                           "app",  "resources", "image",  "menu"};
  std::vector<std::string> names;
  // Asks a fresh set of shell parts for its services, so the names are those of the real list and
  // do not depend on the run above.
  h.parts.ownServices = shellParts().ownServices;
  for (const auto& s : h.parts.ownServices()) names.push_back(s.name);
  EXPECT_EQ(names, services);
}

TEST_F(StartupTest, AFailingSetupStepEndsWith101BeforeAnyWindowExists) {
  // The statement can end in three ways: 55 if a window was created, 0 if start returned, and 101
  // if the failure was reported. Expecting 101 therefore also proves that no window came first.
  EXPECT_EXIT(
      {
        Harness h;
        h.builder.registerService(h.service("single-instance"));
        Service broken;
        broken.name = "broken";
        broken.setup = [](App&, const nlohmann::json*) -> Status { return fail("disk on fire"); };
        h.builder.registerService(broken);
        h.configure = [](FakePlatform& fake) {
          fake.onWindowCreated = [](FakeWindow&) { std::_Exit(55); };
        };
        h.start();
        std::_Exit(0);
      },
      ::testing::ExitedWithCode(101),
      "error while running the application: setting up \"broken\" failed: disk on fire");
}

TEST_F(StartupTest, AFailingShellPartEndsWith101) {
  // The error of a shell part is printed as it is, without the "setting up ... failed" words that
  // a service's error gets.
  EXPECT_EXIT(
      {
        Harness h;
        h.parts.installMenu = [](App&) -> Status { return fail("no menu today"); };
        h.start();
        std::_Exit(0);
      },
      ::testing::ExitedWithCode(101), "error while running the application: no menu today");
}

TEST_F(StartupTest, AnAbnormalEndOfTheSettingsBuilderReportsAndEndsWith101) {
  // An exception must not leave the builder thread unhandled, since that would abort the process
  // with a signal instead of status 101. Its text goes on the first line with the thread's name,
  // and a second line says that the build failed.
  EXPECT_EXIT(
      {
        buildContextOnOwnThread(
            []() -> Result<CompiledContext> { throw std::runtime_error("table overflow"); });
        std::_Exit(0);
      },
      ::testing::ExitedWithCode(101),
      "thread 'gen-settings' ended abnormally: table overflow\n"
      "creating the generated settings failed abnormally\n");
}

TEST_F(StartupTest, AFailingSettingsBuilderEndsWith101) {
  // An error that is returned, not thrown, counts as an ordinary failure: one line with the reason
  // and no word of the thread ending abnormally.
  EXPECT_EXIT(
      {
        buildContextOnOwnThread([]() -> Result<CompiledContext> { return fail("bad version"); });
        std::_Exit(0);
      },
      ::testing::ExitedWithCode(101), "failed to build the compiled-in settings: bad version");
}

TEST_F(StartupTest, TheSettingsAreBuiltOnANamedThreadWithAn8MiBStack) {
  std::thread::id builderThread;
  size_t stackSize = 0;
  // Linux limits a thread's name to 16 bytes with its terminator; "gen-settings" takes 13.
  char name[16] = {};
  // The callback fills these locals from the builder thread, and they are read only after the call
  // has returned the result.
  auto context = buildContextOnOwnThread([&]() -> Result<CompiledContext> {
    builderThread = std::this_thread::get_id();
    pthread_attr_t attributes;
    pthread_getattr_np(pthread_self(), &attributes);
    pthread_attr_getstacksize(&attributes, &stackSize);
    pthread_attr_destroy(&attributes);
    pthread_getname_np(pthread_self(), name, sizeof name);
    return compiledIn();
  });
  ASSERT_TRUE(context);
  EXPECT_EQ(context->settings.identifier, "io.dovraapp.desktop");
  EXPECT_NE(builderThread, std::this_thread::get_id());
  // Checked as a minimum, because the system may report a stack somewhat larger than the one asked
  // for.
  EXPECT_GE(stackSize, 8u * 1024 * 1024);
  EXPECT_STREQ(name, "gen-settings");
}

// Accepts any exit status but zero. A process killed by a signal does not pass, so an abort or a
// crash is not mistaken for an orderly failure.
bool failureStatus(int status) { return WIFEXITED(status) && WEXITSTATUS(status) != 0; }

TEST_F(StartupTest, AFailingSetupHookEndsTheProcessAtTheReadyEvent) {
  EXPECT_EXIT(
      {
        Harness h;
        h.start([](App&) -> Status { return fail("no listener"); },
                [](App&, const RunEvent& event) {
                  if (event.kind == RunEvent::Kind::Ready || event.kind == RunEvent::Kind::Exit)
                    std::_Exit(56);  // nothing further may run
                });
        std::_Exit(0);
      },
      failureStatus, "Failed to setup app: no listener");
}

TEST_F(StartupTest, AWindowThatCannotBeCreatedEndsTheProcessAtTheReadyEvent) {
  EXPECT_EXIT(
      {
        Harness h;
        h.configure = [](FakePlatform& fake) { fake.createWindowError = "no display for you"; };
        h.start();
        std::_Exit(0);
      },
      failureStatus, "Failed to setup app: no display for you");
}

std::string describe(const RunEvent& event) {
  // Every kind but Window returns its text at once. Window events break out of the switch and are
  // put together below from the window's label and the event's name.
  switch (event.kind) {
    case RunEvent::Kind::Ready:
      return "ready";
    case RunEvent::Kind::Opened:
      return "opened " + std::to_string(event.urls.size());
    case RunEvent::Kind::MenuAction:
      return "menu " + std::to_string(event.menuAction);
    case RunEvent::Kind::ExitRequested:
      return "exit requested";
    case RunEvent::Kind::Exit:
      return "exit";
    case RunEvent::Kind::Window:
      break;
  }
  // Indexed by the numeric value of WindowEventKind, so the names must stay in the order of that
  // enum, and a new kind needs an entry here.
  static const char* kinds[] = {"focused",   "blurred", "close requested",
                                "destroyed", "drag",    "web content terminated"};
  std::string text = event.windowLabel + " " + kinds[static_cast<int>(event.windowEvent)];
  if (event.windowEvent == WindowEventKind::Drag) {
    // A drag adds its stage as a number and how many paths it holds: a drop of two files on the
    // main window reads "main drag 2 2".
    text += " " + std::to_string(static_cast<int>(event.drag.stage)) + " " +
            std::to_string(event.drag.paths.size());
  }
  return text;
}

TEST_F(StartupTest, RunEventsGoToTheServicesInOrderThenToTheRunCallback) {
  Harness h;
  for (auto name : {"first", "second"}) {
    Service s;
    s.name = name;
    s.onRunEvent = [&h, name = std::string(name)](App&, const RunEvent& event) {
      h.log.push_back(name + ": " + describe(event));
    };
    h.builder.registerService(s);
  }
  h.scenario = [](FakePlatform& fake, platform::ApplicationDelegate& delegate) {
    delegate.onReady();
    FakeWindow& window = *fake.window("main");
    window.callbacks.onFocusChanged(true);
    window.callbacks.onDrag({platform::DragStage::Dropped, {"/tmp/a", "/tmp/b"}, 3, 4});
    // The second string does not parse as a URL and is left out, so the event carries one URL and
    // is logged as "opened 1".
    delegate.onOpenedUrls({"dovra://x?y", "not a url"});
    delegate.onMenuAction(7);
    // One close leads to three events in the log: close requested, destroyed and, since no window
    // is left, exit requested.
    window.simulateClose();  // the last window: the loop ends
    fake.runPending();
    EXPECT_TRUE(fake.quitRequested);
  };
  int status = h.start(
      {}, [&](App&, const RunEvent& event) { h.log.push_back("callback: " + describe(event)); });
  EXPECT_EQ(status, 0);
  std::vector<std::string> expected;
  // Nine events, each heard by both services and then the callback, make 27 lines. Comparing the
  // whole log shows that all three hear one event before any of them hears the next.
  for (auto event : {"ready", "main focused", "main drag 2 2", "opened 1", "menu 7",
                     "main close requested", "main destroyed", "exit requested", "exit"}) {
    for (auto who : {"first: ", "second: ", "callback: "})
      expected.push_back(who + std::string(event));
  }
  EXPECT_EQ(h.log, expected);
}

// However the run ends (the loop ending, the system ending the process from inside the loop
// as macOS does at Quit or logout, or both one after the other), the services hear the exit
// event once, after everything else, with the window still there; then the window goes.
TEST_F(StartupTest, TheExitEventComesOnceWhicheverWayTheRunEnds) {
  using Ending = std::function<void(FakePlatform&, platform::ApplicationDelegate&)>;
  struct Case {
    const char* name;
    Ending ending;
    std::vector<std::string> lastEvents;
  };
  auto closeLastWindow = [](FakePlatform& fake, platform::ApplicationDelegate&) {
    fake.window("main")->simulateClose();
  };
  auto systemEnds = [](FakePlatform&, platform::ApplicationDelegate& delegate) {
    delegate.onTerminate();
  };
  // The events at the end of the log when the window goes first. "main close requested" comes
  // before them and is not listed, since only the tail is compared.
  const std::vector<std::string> afterClose = {"main destroyed", "exit requested", "exit"};
  const Case cases[] = {
      {"the loop ends", [](FakePlatform& fake, auto&) { fake.quit(); }, {"ready", "exit"}},
      {"the last window closes", closeLastWindow, afterClose},
      {"the system ends the process", systemEnds, {"ready", "exit"}},
      {"the system ends it twice",
       [&](FakePlatform& fake, platform::ApplicationDelegate& delegate) {
         systemEnds(fake, delegate);
         systemEnds(fake, delegate);
       },
       {"ready", "exit"}},
      {"the last window closes, then the system ends the process before the loop has ended",
       [&](FakePlatform& fake, platform::ApplicationDelegate& delegate) {
         closeLastWindow(fake, delegate);
         systemEnds(fake, delegate);
       },
       afterClose},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    Harness h;
    bool windowOpenAtExit = false;
    h.scenario = [&](FakePlatform& fake, platform::ApplicationDelegate& delegate) {
      delegate.onReady();
      fake.runPending();
      c.ending(fake, delegate);
      fake.runPending();
    };
    // The callback runs while the event is being handled, so asking for the window here shows
    // whether it was still registered at that moment.
    int status = h.start({}, [&](App& app, const RunEvent& event) {
      if (event.kind == RunEvent::Kind::Exit) windowOpenAtExit = app.window("main") != nullptr;
      h.log.push_back(describe(event));
    });
    EXPECT_EQ(status, 0);
    // A second way of ending must not bring a second exit event, as when the system ends the
    // process twice.
    EXPECT_EQ(std::count(h.log.begin(), h.log.end(), "exit"), 1);
    ASSERT_GE(h.log.size(), c.lastEvents.size());
    EXPECT_EQ(std::vector<std::string>(h.log.end() - c.lastEvents.size(), h.log.end()),
              c.lastEvents);
    // The window is there at exit unless closing it was what ended the run; those rows are the
    // ones whose tail starts with "main destroyed".
    EXPECT_EQ(windowOpenAtExit, c.lastEvents.front() != "main destroyed");
    // Holds in every row, so a window that nobody closed during the scenario has still been closed
    // by the end of the run.
    EXPECT_TRUE(h.platform->window("main")->closed);
  }
}

TEST_F(StartupTest, NavigationHooksAreAskedInOrderUntilTheFirstCancel) {
  Harness h;
  App* app = nullptr;
  // Makes a service whose hook logs what it was asked and gives its answer for the host
  // cancel.example alone; other targets are allowed. It also stores the App, which the scenario
  // needs later to ask for the committed URL.
  auto hooked = [&h, &app](std::string name, NavigationDecision answer) {
    Service s;
    s.name = name;
    s.navigationHook = [&h, &app, name, answer](App& asking, platform::Window& window,
                                                const Navigation& navigation) {
      app = &asking;
      // Indexed by the numeric value of the navigation kind, so the order must match that enum.
      const char* kinds[] = {"top-level", "frame", "new window", "top-level or frame"};
      h.log.push_back(name + " " + window.label() + " " + navigation.target.href() + " " +
                      kinds[static_cast<int>(navigation.kind)] +
                      (navigation.userGesture ? " by the user" : "") + ", showing \"" +
                      asking.committedUrl(window.label()) + "\"");
      return navigation.target.hostname() == "cancel.example" ? answer : NavigationDecision::Allow;
    };
    return s;
  };
  // A service without a navigation hook, registered first, must be passed over without stopping
  // the others from being asked.
  Service hookless;
  hookless.name = "quiet";
  h.builder.registerService(hookless);
  h.builder.registerService(hooked("guard", NavigationDecision::Cancel));
  h.builder.registerService(hooked("after", NavigationDecision::Allow));
  h.scenario = [&](FakePlatform& fake, platform::ApplicationDelegate& delegate) {
    delegate.onReady();
    FakeWindow& window = *fake.window("main");
    EXPECT_EQ(window.navigate("https://ok.example/a"), NavigationDecision::Allow);
    // From now on the hooks see the document the main frame committed.
    window.commit("https://ok.example/shown");
    EXPECT_EQ(
        window.navigate("https://cancel.example/x?y#z", platform::NavigationKind::NewWindow, true),
        NavigationDecision::Cancel);
    // A target that cannot be parsed is allowed without asking the hooks, which is why it leaves
    // no line in the log.
    EXPECT_EQ(window.navigate("http://[not a url"), NavigationDecision::Allow);
    EXPECT_EQ(window.navigate("https://ok.example/f", platform::NavigationKind::TopLevelOrFrame),
              NavigationDecision::Allow);
    window.simulateClose();
    ASSERT_NE(app, nullptr);
    // Closing the window also clears its committed URL, which until then was the one ending in
    // "shown".
    EXPECT_EQ(app->committedUrl("main"), "");
    // A web view that is no longer registered is not asked about.
    EXPECT_EQ(window.navigate("https://cancel.example/"), NavigationDecision::Allow);
    fake.runPending();
  };
  EXPECT_EQ(h.start(), 0);
  // Two lines for the first navigation, one for the cancelled one, since "after" is no longer
  // asked, and two for the last. The address shown changes with commit, not with an allowed
  // navigation: it is empty at first and stays the committed one afterwards.
  EXPECT_EQ(
      h.log,
      (std::vector<std::string>{
          R"(guard main https://ok.example/a top-level, showing "")",
          R"(after main https://ok.example/a top-level, showing "")",
          R"(guard main https://cancel.example/x?y#z new window by the user, showing "https://ok.example/shown")",
          R"(guard main https://ok.example/f top-level or frame, showing "https://ok.example/shown")",
          R"(after main https://ok.example/f top-level or frame, showing "https://ok.example/shown")",
      }));
}

TEST_F(StartupTest, WorkFromOtherThreadsReachesTheMainThroughTheLoop) {
  Harness h;
  std::atomic<bool> ranOnMain = false;
  h.scenario = [&](FakePlatform& fake, platform::ApplicationDelegate& delegate) {
    delegate.onReady();
    // Everything App posted from the worker arrives here, on the test's (main) thread.
    while (!fake.quitRequested) fake.runPending();
  };
  int status = h.start([&](App& app) -> Status {
    bool ranInline = false;
    app.runOnMain([&] { ranInline = true; });  // on the main thread: at once
    EXPECT_TRUE(ranInline);
    // Called from a worker, runOnMain queues its task instead of running it in place. The task
    // then records which thread it is on and asks for exit status 3, which start returns.
    app.workers().submit([&app, &ranOnMain] {
      app.runOnMain([&app, &ranOnMain] {
        ranOnMain = app.onMainThread();
        app.exit(3);
      });
    });
    return {};
  });
  EXPECT_TRUE(ranOnMain);
  EXPECT_EQ(status, 3);
}

}  // namespace
}  // namespace dovra
