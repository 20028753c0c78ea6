/*
 * Checks the settings built into the shell and the parsers they depend on. The first tests pin the
 * product identity, the single window, the security options and the service sections, so a changed
 * value must be changed here too. The rest cover the compiled context with its icon, the reading
 * of semantic versions and the resolving of a window's URL against the front-end URL.
 */
#include <gtest/gtest.h>

#include <set>
#include <tuple>

#include "build_config.h"
#include "kernel/compiled_context.h"
#include "kernel/default_icon.h"
#include "kernel/settings.h"
#include "kit/printers.h"

namespace dovra {
namespace {

// Each test builds its own copy. The check is EXPECT_TRUE because ASSERT_TRUE cannot be used in a
// function that returns a value; the builder's error text goes into the failure message.
ShellSettings settings() {
  auto built = buildShellSettings();
  EXPECT_TRUE(built.ok()) << (built.ok() ? "" : built.error());
  return std::move(built).value();
}

TEST(ShellSettingsTest, IdentityAndUrls) {
  auto s = settings();
  EXPECT_EQ(s.product.name, "dovra");
  EXPECT_EQ(s.product.versionText, "1.6.3");
  // std::tie compares the three numbers in one step, and uint64_t on the right matches the type of
  // the version parts.
  EXPECT_EQ(std::tie(s.product.version.major, s.product.version.minor, s.product.version.patch),
            std::make_tuple(uint64_t{1}, uint64_t{6}, uint64_t{3}));
  EXPECT_EQ(s.product.description, "dovra desktop");
  EXPECT_EQ(s.product.packageName, "app");
  EXPECT_FALSE(s.product.authors.empty());
  EXPECT_EQ(s.identifier, "io.dovraapp.desktop");
  EXPECT_EQ(s.frontEndUrl.href(), build::kFrontEndUrl);
  EXPECT_EQ(s.frontEndUrl.pathname(), "/");
  EXPECT_EQ(s.developmentUrl.portNumber(), 5173);
  EXPECT_EQ(s.developmentUrl.pathname(), "/");
  EXPECT_EQ(s.bundleIcons, (std::vector<std::string>{"icons/32x32.png", "icons/128x128.png",
                                                     "icons/128x128@2x.png", "icons/icon.icns",
                                                     "icons/icon.ico"}));
  // The same scheme list is also expected in the "deep-link" service section, so the two have to
  // change together.
  EXPECT_EQ(s.deepLinkSchemes, std::vector<std::string>{"dovra"});
  EXPECT_FALSE(s.globalApiObject);
  EXPECT_FALSE(s.privateWindowApi);
  EXPECT_FALSE(s.menuBarIcon);
}

TEST(ShellSettingsTest, TheOneWindowDiffersFromTheDefaultsOnlyInTitleAndSizes) {
  auto s = settings();
  ASSERT_EQ(s.windows.size(), 1u);
  // A copy, because the test overwrites fields below until only unexpected differences are left.
  WindowSettings window = s.windows[0];
  EXPECT_EQ(window.label, "main");
  EXPECT_EQ(window.url, "index.html");
  EXPECT_EQ(window.title, "dovra");
  EXPECT_EQ(window.width, 1400);
  EXPECT_EQ(window.height, 900);
  EXPECT_EQ(window.minWidth, 1024);
  EXPECT_EQ(window.minHeight, 700);
  EXPECT_FALSE(window.maxWidth);
  EXPECT_FALSE(window.maxHeight);

  // Put the five values back to the shell's defaults: nothing else may differ.
  WindowSettings defaults;
  EXPECT_EQ(defaults.width, 800);
  EXPECT_EQ(defaults.height, 600);
  window.width = defaults.width;
  window.height = defaults.height;
  // The minimum sizes are optional and have no default value, so putting them back means emptying
  // them rather than assigning a number.
  window.minWidth.reset();
  window.minHeight.reset();
  // All fields, by WindowSettings' own ==: a field added later is compared too.
  EXPECT_EQ(window, defaults) << "differs from the defaults in:"
                              << test::differences(window, defaults);

  // The defaults themselves, as the shell defines them.
  EXPECT_TRUE(defaults.create && defaults.dragDropEnabled && defaults.resizable &&
              defaults.maximizable && defaults.minimizable && defaults.closable && defaults.focus &&
              defaults.focusable && defaults.visible && defaults.decorations && defaults.shadow &&
              defaults.allowLinkPreview && defaults.generalAutofillEnabled);
  EXPECT_FALSE(defaults.center || defaults.fullscreen || defaults.transparent ||
               defaults.maximized || defaults.alwaysOnBottom || defaults.alwaysOnTop ||
               defaults.visibleOnAllWorkspaces || defaults.contentProtected ||
               defaults.skipTaskbar || defaults.hiddenTitle || defaults.acceptFirstMouse ||
               defaults.incognito || defaults.zoomHotkeysEnabled ||
               defaults.browserExtensionsEnabled || defaults.javascriptDisabled);
  // These fields are optional: false here means not set, which for x and y is different from a
  // position of 0.
  EXPECT_FALSE(defaults.x || defaults.y || defaults.userAgent || defaults.theme ||
               defaults.devtools || defaults.dataDirectory || defaults.proxyUrl);
  EXPECT_EQ(defaults.titleBarStyle, TitleBarStyle::Visible);
  EXPECT_EQ(defaults.scrollBarStyle, "default");
}

TEST(ShellSettingsTest, Security) {
  auto security = settings().security;
  EXPECT_FALSE(security.contentSecurityPolicy);
  EXPECT_FALSE(security.developmentContentSecurityPolicy);
  EXPECT_FALSE(security.freezeObjectPrototype);
  EXPECT_FALSE(security.policyRewriteDisabled);
  EXPECT_FALSE(security.localFileProtocolEnabled);
  EXPECT_TRUE(security.localFileProtocolScope.empty());
  EXPECT_EQ(security.bridgePattern, "brownfield");
  EXPECT_TRUE(security.capabilityFilter.empty());
  EXPECT_FALSE(security.extraResponseHeaders);
}

TEST(ShellSettingsTest, OnlyTheDeepLinkServiceHasASection) {
  auto sections = settings().serviceSections;
  // Both sides are parsed JSON, so key order and spacing do not matter, but an extra section or
  // key fails the test.
  EXPECT_EQ(sections, nlohmann::json::parse(R"({"deep-link":{"desktop":{"schemes":["dovra"]}}})"));
}

TEST(CompiledContextTest, CarriesTheIconAndNoEmbeddedFiles) {
  auto context = buildCompiledContext();
  ASSERT_TRUE(context.ok()) << context.error();
  EXPECT_TRUE(context->embeddedFiles.empty());
  EXPECT_EQ(context->defaultWindowIcon, defaultWindowIcon());
  EXPECT_EQ(context->settings.identifier, "io.dovraapp.desktop");
}

TEST(DefaultIconTest, OpaqueBlueWordmarkOnWhite) {
  const auto& icon = defaultWindowIcon();
  // Four bytes per pixel, so 4096 bytes are 1024 pixels.
  ASSERT_EQ(icon.size(), 4096u);
  std::set<std::tuple<int, int, int>> colors;
  size_t blue = 0;
  for (size_t i = 0; i < icon.size(); i += 4) {
    EXPECT_EQ(icon[i + 3], 0xff) << "pixel " << i / 4 << " is not opaque";
    colors.emplace(icon[i], icon[i + 1], icon[i + 2]);
    // Counts a pixel as blue when its third byte exceeds its first by more than 64. White does not
    // count, since 255 is not above 255 + 64 = 319; the sum is an int and does not wrap at 256.
    if (icon[i + 2] > icon[i] + 64) ++blue;
  }
  // Exactly two colours means no blended edge pixels. One is white, and since white never counts
  // as blue, the blue pixels all have the other colour.
  EXPECT_EQ(colors.size(), 2u);
  EXPECT_TRUE(colors.count({255, 255, 255}));
  EXPECT_GT(blue, 40u);   // a wordmark, not a speck
  // 512 is half of the 1024 pixels, so the ground must cover more than half of the icon.
  EXPECT_LT(blue, 512u);  // on a white ground
}

TEST(SemanticVersionTest, ParsesValidVersions) {
  struct Case {
    const char* text;
    uint64_t major, minor, patch;
    const char* preRelease;
    const char* build;
  };
  // The cases include a hyphen inside a pre-release, leading zeros in build data, which are
  // allowed there, and 18446744073709551615, the largest value a uint64_t holds.
  for (const auto& c : {
           Case{"1.6.3", 1, 6, 3, "", ""},
           Case{"0.0.0", 0, 0, 0, "", ""},
           Case{"10.20.30", 10, 20, 30, "", ""},
           Case{"1.0.0-alpha.1", 1, 0, 0, "alpha.1", ""},
           Case{"1.0.0-x-y.0", 1, 0, 0, "x-y.0", ""},
           Case{"1.0.0+build.007", 1, 0, 0, "", "build.007"},
           Case{"1.0.0-rc.1+exp.sha.5114f85", 1, 0, 0, "rc.1", "exp.sha.5114f85"},
           Case{"18446744073709551615.0.0", 18446744073709551615ull, 0, 0, "", ""},
       }) {
    auto version = parseSemanticVersion(c.text);
    ASSERT_TRUE(version.ok()) << c.text << ": " << version.error();
    EXPECT_EQ(version->major, c.major) << c.text;
    EXPECT_EQ(version->minor, c.minor) << c.text;
    EXPECT_EQ(version->patch, c.patch) << c.text;
    EXPECT_EQ(version->preRelease, c.preRelease) << c.text;
    EXPECT_EQ(version->build, c.build) << c.text;
    // Writing the parsed version out again must give back the input exactly, including the "-" and
    // "+" parts.
    EXPECT_EQ(version->text(), c.text);
  }
}

// Leading zeros are refused in the three numbers and in a numeric pre-release part such as "-01".
// Empty parts, a "v" prefix, spaces and underscores fail as well. The last text is one above the
// uint64_t limit and must fail rather than wrap to 0.
TEST(SemanticVersionTest, RejectsInvalidVersions) {
  for (const char* text :
       {"",         "1",          "1.6",        "1.6.3.4",   "01.6.3",
        "1.06.3",   "1.6.03",     "v1.6.3",     "1.6.3-",    "1.6.3+",
        "1.6.3-01", "1.6.3-a..b", "1.6.3+a..b", "1.6.3-a_b", " 1.6.3",
        "1.6.3 ",   "1..3",       "-1.6.3",     "1.6.x",     "18446744073709551616.0.0"}) {
    EXPECT_FALSE(parseSemanticVersion(text).ok()) << '"' << text << '"';
  }
}

TEST(WindowUrlTest, ResolvesAgainstTheFrontEndUrl) {
  auto base = url::Url::parse("https://dovraapp.io/");
  ASSERT_TRUE(base.ok());
  struct Case {
    const char* relative;
    const char* expected;
  };
  // Only the exact text "index.html" stands for the front-end URL itself. "./index.html",
  // "/index.html" and "Index.html" go through ordinary URL resolution and keep their path. "../up"
  // cannot climb above the root, "//other.example/x" takes only the scheme from the base, and a
  // full URL replaces the base altogether.
  for (const auto& c : {
           Case{"index.html", "https://dovraapp.io/"},  // the front-end URL itself
           Case{"./index.html", "https://dovraapp.io/index.html"},
           Case{"/index.html", "https://dovraapp.io/index.html"},
           Case{"index.htm", "https://dovraapp.io/index.htm"},
           Case{"Index.html", "https://dovraapp.io/Index.html"},
           Case{"app/page?x=1#y", "https://dovraapp.io/app/page?x=1#y"},
           Case{"../up", "https://dovraapp.io/up"},
           Case{"", "https://dovraapp.io/"},
           Case{"?q", "https://dovraapp.io/?q"},
           Case{"//other.example/x", "https://other.example/x"},
           Case{"https://elsewhere.example/", "https://elsewhere.example/"},
       }) {
    auto resolved = resolveWindowUrl(c.relative, *base);
    ASSERT_TRUE(resolved.ok()) << c.relative << ": " << resolved.error();
    EXPECT_EQ(resolved->href(), c.expected) << c.relative;
  }
  // The bracket opens an IPv6 host that is never closed, so parsing fails and the error reaches
  // the caller.
  EXPECT_FALSE(resolveWindowUrl("http://[bad/", *base).ok());
}

}  // namespace
}  // namespace dovra
