/*
 * Checks Glob with tables of a pattern, a text and whether the whole text must match. Every table
 * goes through expectCases, which compiles each pattern with the given options and compares the
 * answer of matches. The same syntax is tried with default options and then with case folding,
 * separators and leading dots switched on, as these change what wildcards and classes may take.
 * Two tests call Glob::compile themselves: one for patterns that must be refused, one for the cost
 * of matching a long text.
 */
#include "url/glob.h"

#include <gtest/gtest.h>

#include <string>

namespace dovra::url {
namespace {

struct GlobCase {
  const char* pattern;
  const char* text;
  bool matches;
};

// ASSERT_TRUE returns from this function only, so a pattern that does not compile ends its table
// but not the calling test. The message, with glob.error(), is evaluated only on failure.
void expectCases(const GlobOptions& options, std::initializer_list<GlobCase> cases) {
  for (const GlobCase& c : cases) {
    auto glob = Glob::compile(c.pattern, options);
    ASSERT_TRUE(glob.ok()) << c.pattern << ": " << glob.error();
    EXPECT_EQ(glob->matches(c.text), c.matches)
        << "pattern \"" << c.pattern << "\" against \"" << c.text << "\"";
  }
}

// Window labels: case-sensitive, `*` matches everything.
TEST(GlobTest, DefaultOptions) {
  // In a class, "]" directly after "[" or "[!" is a member and not the end, "-" at either edge
  // stands for itself, and a backslash escapes. C++ halves the backslashes: "\\[a]" is the pattern
  // \[a], which matches the three characters [a].
  expectCases({}, {
                      {"main", "main", true},
                      {"main", "Main", false},
                      {"main", "main2", false},
                      {"main", "mai", false},
                      {"", "", true},
                      {"", "x", false},
                      {"*", "", true},
                      {"*", "a/b/.c", true},
                      {"m*n", "main", true},
                      {"m*n", "mn", true},
                      {"m*n", "mainx", false},
                      {"*a*b*c*", "xxaxxbxxcxx", true},
                      {"*a*b*c*", "xxaxxcxxbxx", false},
                      {"a*b*", "abab", true},
                      {"**", "a/b", true},
                      {"?", "é", true},  // one code point, two bytes
                      {"?", "😀", true},  // four bytes
                      {"??", "é", false},
                      {"?ain", "main", true},
                      {"?", "", false},
                      {"[abc]", "b", true},
                      {"[abc]", "d", false},
                      {"[a-c]x", "bx", true},
                      {"[!a-c]", "d", true},
                      {"[!a-c]", "a", false},
                      {"[^a-c]", "a", false},
                      {"[]]", "]", true},
                      {"[!]]", "]", false},
                      {"[a-]", "-", true},
                      {"[-a]", "-", true},
                      {"[é-ê]", "ê", true},
                      {"[\\]]", "]", true},
                      {"\\*", "*", true},
                      {"\\*", "x", false},
                      {"\\?", "?", true},
                      {"\\[a]", "[a]", true},
                      {"a\\\\b", "a\\b", true},
                      {"*.txt", ".txt", true},
                      {"/*", "/a/b", true},
                  });
}

// Opener URL patterns: case-sensitive, `*` matches "/" as well.
TEST(GlobTest, UrlPatternsCrossSlashes) {
  expectCases({}, {
                      {"https://*", "https://example.com/a/b?q#f", true},
                      {"https://*", "http://example.com/", false},
                      {"mailto:*", "mailto:someone@example.com", true},
                      {"mailto:*", "MAILTO:x", false},
                      {"https://example.com/*", "https://example.com/", true},
                      {"https://example.com/*", "https://example.com", false},
                  });
}

TEST(GlobTest, CaseInsensitive) {
  // Folding comes before negation: B counts as b, which is in a-c, so "[!a-c]" refuses it. Simple
  // folding maps one code point to one, so ß does not become "ss".
  expectCases({.caseInsensitive = true}, {
                                             {"main", "MAIN", true},
                                             {"*.TXT", "notes.txt", true},
                                             {"[a-c]", "B", true},
                                             {"[!a-c]", "B", false},
                                             {"straße", "STRASSE", false},  // simple folding only
                                             {"ÉTÉ", "été", true},
                                             {"?", "Σ", true},
                                             {"σ", "Σ", true},
                                         });
}

// Opener path patterns: `*` and `?` stay within a component; `**` spans components.
TEST(GlobTest, LiteralSeparator) {
  expectCases({.literalSeparator = true},
              {
                  {"/home/*", "/home/user", true},
                  {"/home/*", "/home/user/file", false},
                  {"/home/?", "/home/a", true},
                  {"/a?b", "/a/b", false},
                  {"/a[/]b", "/a/b", false},
                  {"/a[!x]b", "/a/b", false},
                  {"/home/**", "/home/user/a/b", true},
                  {"/home/**", "/home/", true},
                  {"/home/**", "/home", false},
                  {"/home/**", "/homer/x", false},
                  {"/home/**/x", "/home/x", true},
                  {"/home/**/x", "/home/a/b/x", true},
                  {"/home/**/x", "/home/a/b/y", false},
                  {"/home/**/x", "/homex", false},
                  {"**/x", "x", true},
                  {"**/x", "a/b/x", true},
                  {"**/x", "a/b/y", false},
                  {"**", "a/b/c", true},
                  {"/home/**x", "/home/ax", true},  // not a whole component: one level only
                  {"/home/**x", "/home/a/x", false},
                  {"/home/x**", "/home/x/y", false},
              });
}

TEST(GlobTest, LiteralLeadingDot) {
  const GlobOptions paths{
      .caseInsensitive = true, .literalSeparator = true, .requireLiteralLeadingDot = true};
  expectCases(paths, {
                         {"*", ".bashrc", false},
                         {"?bashrc", ".bashrc", false},
                         {"[.]bashrc", ".bashrc", false},
                         {".*", ".bashrc", true},
                         {"/home/*", "/home/.ssh", false},
                         {"/home/*/x", "/home/.ssh/x", false},
                         {"/home/**", "/home/.ssh/id", false},
                         {"/home/**", "/home/a/.ssh", false},
                         {"/home/**/id", "/home/.ssh/id", false},
                         {"/home/**/id", "/home/a/id", true},
                         {"/home/.ssh/*", "/home/.ssh/id", true},
                         {"/home/*.txt", "/home/a.txt", true},
                         {"/home/a*", "/home/a.b", true},  // a dot inside a name is fine
                         {"/HOME/*", "/home/x", true},
                     });
  // Without the option a leading dot is an ordinary character.
  expectCases({.literalSeparator = true}, {
                                              {"*", ".bashrc", true},
                                              {"/home/**", "/home/.ssh/id", true},
                                          });
  // The dot rule also applies after "/" when `*` may cross separators.
  expectCases({.requireLiteralLeadingDot = true}, {
                                                      {"*", "a/.b", false},
                                                      {"*", "a/b.c", true},
                                                  });
}

TEST(GlobTest, InvalidUtf8IsMatchedBytewise) {
  expectCases({}, {
                      {"a\xff", "a\xff", true},
                      {"a\xff", "a\xfe", false},
                      {"a?", "a\xff", true},
                      {"a??", "a\xc3", false},
                      {"?", "\xc3\xa9", true},
                  });
}

TEST(GlobTest, InvalidPatternsAreErrors) {
  // In "[]" the bracket is a member, so the class is never closed, just as in "[abc". "a\\" ends
  // in a backslash with nothing to escape, and "[z-a]" is a range that runs backwards.
  for (const char* pattern : {"[abc", "[", "[!", "a\\", "[a\\", "[z-a]", "[]"}) {
    auto glob = Glob::compile(pattern);
    ASSERT_FALSE(glob.ok()) << pattern;
    EXPECT_NE(glob.error().find(pattern), std::string::npos) << glob.error();
  }
}

// A pattern that makes a backtracking matcher take exponential time.
TEST(GlobTest, ManyStarsDoNotBacktrackExponentially) {
  std::string pattern;
  for (int i = 0; i < 40; ++i) pattern += "a*";
  pattern += "b";
  // Without a b in the text the match must fail, and a backtracking matcher would first try every
  // way to share 5000 letters among 40 stars.
  const std::string text(5000, 'a');
  auto glob = Glob::compile(pattern);
  ASSERT_TRUE(glob.ok());
  EXPECT_FALSE(glob->matches(text));
  // With a final b the same pattern matches, so the refusal above is not just a limit on stars or
  // length.
  EXPECT_TRUE(glob->matches(text + "b"));
}

}  // namespace
}  // namespace dovra::url
