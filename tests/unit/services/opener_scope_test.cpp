/*
 * Checks which URLs and paths the opener may open, first through urlAllowed and pathAllowed and
 * then through the command functions that answer a call. A scope holds a list of allow entries and
 * a list of deny entries as JSON. The decision functions return a result in which a malformed
 * entry is an error, distinct from a plain refusal. Path tests work on a real temporary tree with
 * a symlink, and the command tests replace the system launcher with a shell script that records
 * its arguments.
 */
#include <gtest/gtest.h>

#include "kit/eventually.h"
#include "kit/temp_dir.h"
#include "kit/test_app.h"
#include "services/opener_scope.h"
#include "services/opener_service.h"

namespace dovra {
namespace {

using nlohmann::json;
using test::TempDir;

// An entry without `app` accepts only calls that name no application. With `app` true it accepts
// both kinds of call, with false neither, and with a text only that application. A matching deny
// entry wins over any allow entry, and with empty lists nothing is allowed.
TEST(OpenerScope, UrlEntriesDenyBeforeAllowWithTheApplicationRule) {
  OpenerScope defaults{
      {{{"url", "mailto:*"}}, {{"url", "tel:*"}}, {{"url", "http://*"}}, {{"url", "https://*"}}},
      {}};
  OpenerScope withDeny{{{{"url", "https://*"}}}, {{{"url", "https://*.evil.test/*"}}}};
  OpenerScope appRules{{{{"url", "https://any.test/*"}, {"app", true}},
                        {{"url", "https://never.test/*"}, {"app", false}},
                        {{"url", "https://named.test/*"}, {"app", "firefox"}}},
                       {}};
  struct Case {
    const char* name;
    // A reference, so the scopes must be locals declared before the table and outlive it.
    const OpenerScope& scope;
    std::string url;
    std::optional<std::string_view> with;
    bool allowed;
  };
  const OpenerScope empty;
  const Case cases[] = {
      {"empty lists forbid all", empty, "https://a.test/", std::nullopt, false},
      {"https default", defaults, "https://a.test/x/y?z", std::nullopt, true},
      {"star crosses slashes", defaults, "http://a.test/deep/path/", std::nullopt, true},
      {"mailto default", defaults, "mailto:a@b.test", std::nullopt, true},
      {"other scheme", defaults, "file:///etc/passwd", std::nullopt, false},
      {"case-sensitive", defaults, "HTTPS://a.test/", std::nullopt, false},
      {"entry without app refuses a named app", defaults, "https://a.test/", "firefox", false},
      {"deny wins", withDeny, "https://x.evil.test/p", std::nullopt, false},
      {"allow outside deny", withDeny, "https://good.test/p", std::nullopt, true},
      {"app true without app", appRules, "https://any.test/p", std::nullopt, true},
      {"app true with app", appRules, "https://any.test/p", "chromium", true},
      {"app false never", appRules, "https://never.test/p", std::nullopt, false},
      {"named app matches", appRules, "https://named.test/p", "firefox", true},
      {"named app other", appRules, "https://named.test/p", "chromium", false},
      {"named app absent", appRules, "https://named.test/p", std::nullopt, false},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    auto allowed = urlAllowed(c.scope, c.url, c.with);
    // Separates an unreadable scope from a refusal. Without this check, an error would be
    // dereferenced as if it were a decision.
    ASSERT_TRUE(allowed) << allowed.error();
    EXPECT_EQ(*allowed, c.allowed);
  }
}

// Each bad entry is tried in both lists, because a deny entry that cannot be read must fail the
// call and not be skipped as if it denied nothing. The last one is a path entry, which shows that
// a URL check also rejects malformed entries of the other kind.
TEST(OpenerScope, MalformedEntriesFailTheCall) {
  const json bad[] = {"https://*", json{{"href", "https://*"}}, json{{"url", 5}},
                      json{{"url", "https://*"}, {"app", 1}},
                      json{{"path", "/x"}, {"app", nullptr}}};
  for (const auto& entry : bad) {
    SCOPED_TRACE(entry.dump());
    EXPECT_FALSE(urlAllowed(OpenerScope{{entry}, {}}, "https://a.test/", std::nullopt));
    EXPECT_FALSE(urlAllowed(OpenerScope{{}, {entry}}, "https://a.test/", std::nullopt));
  }
  // The range runs backwards from z to a, so the entry has the right shape but its pattern is
  // invalid.
  EXPECT_FALSE(
      urlAllowed(OpenerScope{{{{"url", "https://[z-a]"}}}, {}}, "https://a.test/", std::nullopt));
}

// Empty components, inner "." components and trailing separators are dropped, so "/a//b/./c/"
// becomes "/a/b/c". A leading "." stays, and an empty path becomes ".". ".." is kept too: if "a"
// is a symlink, "/a/../b" need not be the same place as "/b".
TEST(OpenerScope, NormalizesComponents) {
  const std::pair<const char*, const char*> cases[] = {
      {"/a//b/./c/", "/a/b/c"}, {"/", "/"}, {"//", "/"}, {"a/./b", "a/b"}, {"./a", "./a"},
      {"/a/../b", "/a/../b"},   {"", "."},
  };
  for (const auto& [input, expected] : cases)
    EXPECT_EQ(normalizeComponents(input), expected) << input;
}

class PathScope : public ::testing::Test {
 protected:
  void SetUp() override {
    // The temporary directory may itself be reached through a symlink. Paths are judged in
    // resolved form, so $ROOT has to expand to the resolved form as well.
    root = std::filesystem::canonical(dir.path()).string();
    dir.write("docs/report.pdf", "x");
    dir.write("docs/.hidden", "x");
    dir.write("docs/sub/deep.txt", "x");
    dir.write("secret/key", "x");
    // Lies in docs but points into secret, so its written and resolved locations fall under
    // different scopes.
    std::filesystem::create_symlink(root + "/secret/key", dir.path() / "docs/link-to-secret");
    // The name arrives with its dollar sign. Any variable other than $ROOT is reported as
    // unresolvable.
    options.resolveVariable = [this](std::string_view name) -> std::optional<std::string> {
      if (name == "$ROOT") return root;
      return std::nullopt;
    };
  }

  // Records an error as a test failure and then returns false, so a row expecting a refusal cannot
  // pass because of a broken scope.
  bool allowed(const OpenerScope& scope, const std::string& path,
               std::optional<std::string_view> with = {}) {
    auto result = pathAllowed(scope, path, with, options);
    EXPECT_TRUE(result) << result.error();
    return result && *result;
  }

  TempDir dir;
  std::string root;
  PathMatchOptions options;
};

// Path patterns are stricter than URL patterns: a single star stops at a separator and does not
// match a leading dot, while a double star crosses separators. Letter case is ignored.
TEST_F(PathScope, MatchesResolvedPathsWithPathGlobRules) {
  OpenerScope docs{{{{"path", "$ROOT/docs/*"}}}, {}};
  OpenerScope docsDeep{{{{"path", "$ROOT/docs/**"}}}, {{{"path", "$ROOT/docs/sub/*"}}}};
  OpenerScope secret{{{{"path", "$ROOT/secret/*"}}}, {}};
  // The first entry cannot be expanded and is left out without an error, so the second still
  // allows the report.
  OpenerScope unresolvable{{{{"path", "$NOWHERE/*"}}, {{"path", "$ROOT/docs/*"}}}, {}};
  struct Case {
    const char* name;
    const OpenerScope& scope;
    std::string path;
    bool allowed;
  };
  // An existing path is resolved before matching: docs/link-to-secret becomes secret/key, which
  // the docs scope refuses and the secret scope accepts. A missing path cannot be resolved and is
  // matched as written, so "docs/not-there.txt" lacks the root that the pattern starts with.
  const Case cases[] = {
      {"file in folder", docs, root + "/docs/report.pdf", true},
      {"case-insensitive", docs, root + "/DOCS/REPORT.PDF", true},
      {"repeated separators and dots", docs, root + "//docs/./report.pdf", true},
      {"star stops at separator", docs, root + "/docs/sub/deep.txt", false},
      {"leading dot is literal", docs, root + "/docs/.hidden", false},
      {"double star crosses, deny wins", docsDeep, root + "/docs/sub/deep.txt", false},
      {"double star allows", docsDeep, root + "/docs/report.pdf", true},
      {"symlink judged by its target", docs, root + "/docs/link-to-secret", false},
      {"symlink target allowed", secret, root + "/docs/link-to-secret", true},
      {"missing path kept as written", docs, root + "/docs/not-there.txt", true},
      {"relative path is not made absolute when missing", docs, "docs/not-there.txt", false},
      {"unresolvable variable left out", unresolvable, root + "/docs/report.pdf", true},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    EXPECT_EQ(allowed(c.scope, c.path), c.allowed);
  }
}

TEST_F(PathScope, LeadingDotOptionAndApplicationRule) {
  // Only this test sees the change, because GoogleTest builds a new fixture for each test.
  options.requireLiteralLeadingDot = false;
  OpenerScope docs{{{{"path", "$ROOT/docs/*"}}}, {}};
  EXPECT_TRUE(allowed(docs, root + "/docs/.hidden"));

  // The application needs some allow path entry that accepts it, not necessarily the one
  // whose pattern matched.
  OpenerScope split{
      {{{"path", "$ROOT/docs/*"}}, {{"path", "$ROOT/elsewhere/*"}, {"app", "viewer"}}}, {}};
  // The first entry matches the path but accepts no named application; the second accepts "viewer"
  // but has another pattern. Together they allow the call. "editor" is accepted by neither, so it
  // fails.
  EXPECT_TRUE(allowed(split, root + "/docs/report.pdf", "viewer"));
  EXPECT_FALSE(allowed(split, root + "/docs/report.pdf", "editor"));
  EXPECT_TRUE(allowed(split, root + "/docs/report.pdf"));
  EXPECT_FALSE(allowed(OpenerScope{{{{"path", "$ROOT/docs/*"}, {"app", false}}}, {}},
                       root + "/docs/report.pdf"));
}

TEST(OpenerCommands, ForbiddenAndOpenedAnswers) {
  TempDir dir;
  auto record = (dir.path() / "args").string();
  // The script writes to a temporary name and then renames it, so the record appears only once it
  // is complete. It prints one argument per line, which makes any extra argument visible.
  auto stub = dir.write("open",
                        "#!/bin/sh\nfor a in \"$@\"; do printf '%s\\n' \"$a\"; done > '" + record +
                            ".tmp'; mv '" + record + ".tmp' '" + record + "'\n",
                        true);
  test::TestApp test(test::TestApp::Loop::None);
  // Both launchers point to the script, so an allowed call starts no real application.
  OpenerState state{std::nullopt, OpenerLaunchers{stub.string(), stub.string()}};
  OpenerScope scope{{{{"url", "https://*"}, {"app", true}}}, {}};

  struct Case {
    const char* name;
    json args;
    bool ok;
    std::string error;
  };
  const Case cases[] = {
      {"forbidden url",
       {{"url", "http://a.test/"}},
       false,
       "Not allowed to open url http://a.test/"},
      {"forbidden url with app",
       {{"url", "http://a.test/"}, {"with", "Safari"}},
       false,
       "Not allowed to open url http://a.test/ with Safari"},
      {"missing url", json::object(), false,
       "invalid args `url` for command `open_url`: command open_url missing required key url"},
      {"bad with",
       {{"url", "https://a.test/"}, {"with", 1}},
       false,
       "invalid args `with` for command `open_url`: invalid type: integer `1`, expected a string"},
      {"allowed", {{"url", "https://a.test/?q"}, {"with", nullptr}}, true, ""},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    auto call = test::makeCall(test.app, "opener", "open_url", c.args);
    openUrlInScope(*call.invocation, state, scope);
    auto outcome = call.responder->wait();
    ASSERT_TRUE(outcome);
    EXPECT_EQ(outcome->ok, c.ok);
    // A successful call answers with null and a refused one with its error text, so one comparison
    // covers both.
    EXPECT_EQ(outcome->value, c.ok ? json(nullptr) : json(c.error));
  }
  // The launcher is a separate process and may still be running after the command has answered.
  ASSERT_TRUE(test::eventually([&] { return std::filesystem::exists(record); }));
  // A single line shows that the URL was the only argument; the null `with` added nothing.
  EXPECT_EQ(test::readFile(record), "https://a.test/?q\n");

  // The scope has only a URL entry, and although its `app` is true, that grants nothing for paths.
  auto path =
      test::makeCall(test.app, "opener", "open_path", {{"path", "/etc/hostname"}, {"with", "x"}});
  openPathInScope(*path.invocation, state, scope);
  auto outcome = path.responder->wait();
  ASSERT_TRUE(outcome);
  EXPECT_EQ(outcome->value, "Not allowed to open path /etc/hostname with x");
}

// One missing path fails the whole request before anything is revealed, even though the other path
// exists.
TEST(OpenerCommands, RevealCanonicalizesEveryPathFirst) {
  TempDir dir;
  dir.write("a/file", "x");
  test::TestApp test(test::TestApp::Loop::None);
  auto root = std::filesystem::canonical(dir.path()).string();

  auto missing = test::makeCall(test.app, "opener", "reveal_item_in_dir",
                                {{"paths", {root + "/a/file", root + "/nope"}}});
  revealItemsInDir(*missing.invocation);
  auto refused = missing.responder->wait();
  ASSERT_TRUE(refused);
  EXPECT_EQ(refused->value, "No such file or directory");
  EXPECT_TRUE(test.platform.revealedPaths.empty());

  auto shown =
      test::makeCall(test.app, "opener", "reveal_item_in_dir", {{"paths", {root + "/a/./file"}}});
  revealItemsInDir(*shown.invocation);
  auto answered = shown.responder->wait();
  ASSERT_TRUE(answered);
  EXPECT_TRUE(answered->ok);
  ASSERT_EQ(test.platform.revealedPaths.size(), 1u);
  // The platform keeps one list per request. The "/a/./file" that was asked for arrives as
  // "/a/file".
  EXPECT_EQ(test.platform.revealedPaths[0], std::vector<std::string>{root + "/a/file"});
}

}  // namespace
}  // namespace dovra
