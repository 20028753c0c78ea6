/*
 * Runs the shared URL Pattern cases from a JSON file against UrlPattern, then checks by hand what
 * those cases leave open. For each case, runCase builds the pattern with construct, compares its
 * component strings with expectedPatternString, matches the inputs through execute and compares
 * the groups. The main test collects the failures of each case and holds them against
 * kKnownFailures, which is keyed by position in the JSON file. The later tests go one layer down,
 * to the regular expression translation and the component shortcuts, and then back to UrlPattern
 * for options, error texts, backtracking and threads.
 */
#include "url/url_pattern.h"

#include <gtest/gtest-spi.h>
#include <gtest/gtest.h>

#include <fstream>
#include <map>
#include <nlohmann/json.hpp>
#include <set>
#include <string>
#include <thread>

#include "url/url_pattern_component.h"
#include "url/url_pattern_regex.h"

namespace dovra::url {
namespace {

using nlohmann::json;

// These are the JSON keys of a case as well as the names componentOf accepts, so the spelling has
// to agree in all three places.
const char* const kComponents[] = {"protocol", "username", "password", "hostname",
                                   "port",     "pathname", "search",   "hash"};

// web-platform-tests cases that this implementation does not pass, with the reason. Hostname
// text is canonicalized as the host of a special dummy URL ("https://dummy.invalid/") with the
// URL parser's hostname state, as the URL Pattern standard does; the three cases below each
// need a different reading, and no single one satisfies them together with cases 152/153
// ("café.com" must become "xn--caf-dma.com", which needs a special URL) and 276/278 ("bad#x"
// and "bad/x" must become "bad").
const std::map<size_t, const char*> kKnownFailures = {
    {222,
     "expects an error for the hostname text \"example.com/foo\"; the hostname state stops at "
     "\"/\" and keeps \"example.com\", the same truncation that case 278 expects"},
    {277,
     "expects \"bad%hostname\" to be kept; \"%\" is a forbidden domain code point, so it is "
     "not a host of a special URL (only an opaque host, which would lose IDNA, keeps it)"},
    {286,
     "expects an error for \"bad\\hostname\"; in a special URL \"\\\" ends the host like \"/\", "
     "so the text canonicalizes to \"bad\" (only an opaque host rejects it)"},
};

// The directory macro must be a string literal, since it is joined to the file name at compile
// time. If the file cannot be opened, json::parse gets no input and throws, so a wrong path does
// not pass as an empty list.
json loadCases() {
  std::ifstream in(DOVRA_WPT_DIR "/urlpatterntestdata.json");
  return json::parse(in);
}

// Keeps an absent member (nullopt) apart from one that is present but empty (""), because a
// pattern init treats the two differently. A value that is not a string makes get throw.
std::optional<std::string> member(const json& object, const char* name) {
  if (!object.is_object() || !object.contains(name)) return std::nullopt;
  return object.at(name).get<std::string>();
}

// Serves both ways: it builds the inits handed to UrlPattern and the expected ones that
// expectInputsEqual compares with. A field left out here would vanish from both sides in the same
// way.
UrlPatternInit initFromJson(const json& object) {
  UrlPatternInit init;
  init.protocol = member(object, "protocol");
  init.username = member(object, "username");
  init.password = member(object, "password");
  init.hostname = member(object, "hostname");
  init.port = member(object, "port");
  init.pathname = member(object, "pathname");
  init.search = member(object, "search");
  init.hash = member(object, "hash");
  init.baseURL = member(object, "baseURL");
  return init;
}

// A name that matches none of the tests falls through to hash, so callers must pass one of the
// eight component names.
const std::string& componentOf(const UrlPattern& pattern, std::string_view name) {
  if (name == "protocol") return pattern.protocol();
  if (name == "username") return pattern.username();
  if (name == "password") return pattern.password();
  if (name == "hostname") return pattern.hostname();
  if (name == "port") return pattern.port();
  if (name == "pathname") return pattern.pathname();
  if (name == "search") return pattern.search();
  return pattern.hash();
}

// Returns a reference to a field of the result, which has to outlive its use.
const UrlPatternComponentResult& componentOf(const UrlPatternResult& result,
                                             std::string_view name) {
  if (name == "protocol") return result.protocol;
  if (name == "username") return result.username;
  if (name == "password") return result.password;
  if (name == "hostname") return result.hostname;
  if (name == "port") return result.port;
  if (name == "pathname") return result.pathname;
  if (name == "search") return result.search;
  return result.hash;
}

// The JavaScript constructor's argument lists. Two of them (an init with a base URL, options
// before the base URL) do not type-check in JavaScript's overloads and have no C++ form.
Result<UrlPattern> construct(const json& args) {
  if (args.empty()) return UrlPattern::create(UrlPatternInit{});
  // Options are recognized by their "ignoreCase" key, and just as the last argument. A lone object
  // is taken as the init even if it has that key, which is why the next line also asks for more
  // than one argument.
  const bool hasOptions = args.back().is_object() && args.back().contains("ignoreCase");
  UrlPatternOptions options;
  if (hasOptions && args.size() > 1) options.ignoreCase = args.back()["ignoreCase"].get<bool>();
  if (args[0].is_object()) {
    // Returning an error here lets a case that expects construction to fail pass, although no call
    // to create takes place.
    if (args.size() > 1 && args[1].is_string()) return fail("an init takes no base URL");
    return UrlPattern::create(initFromJson(args[0]), options);
  }
  const std::string input = args[0].get<std::string>();
  if (args.size() == 1 || (args.size() == 2 && hasOptions)) {
    return UrlPattern::create(input, options);
  }
  // Reached with arguments such as a text, then options, then a base URL: the last one is a
  // string, so hasOptions is false, and the object in second place ends up here.
  if (!args[1].is_string()) return fail("options come after the base URL");
  return UrlPattern::create(input, args[1].get<std::string>(), options);
}

// The JavaScript exec() arguments: nothing (an empty init), a URL text with an optional base
// URL text, or an init (which takes no base URL).
Result<std::optional<UrlPatternResult>> execute(const UrlPattern& pattern, const json& inputs,
                                                bool& tested) {
  // Each branch runs test() and exec() on the same input so that runCase can compare the two. The
  // paths that return an error leave tested untouched, so the caller has to set it beforehand.
  if (inputs.empty()) {
    tested = pattern.test(UrlPatternInit{});
    return pattern.exec(UrlPatternInit{});
  }
  if (inputs[0].is_object()) {
    if (inputs.size() > 1) return fail("an init takes no base URL");
    const UrlPatternInit init = initFromJson(inputs[0]);
    tested = pattern.test(init);
    return pattern.exec(init);
  }
  const std::string input = inputs[0].get<std::string>();
  std::optional<std::string> base;
  if (inputs.size() > 1) base = inputs[1].get<std::string>();
  tested = pattern.test(input, base);
  return pattern.exec(input, base);
}

// What the harness expects a component's pattern string to be when the case does not say.
std::string expectedPatternString(const json& entry, const char* component) {
  // The sources are tried in order of precedence: components listed as exactly empty, the text the
  // case gives, "*" when an earlier component is given, the part taken from the base URL, and last
  // "*".
  const json& args = entry["pattern"];
  if (entry.contains("exactly_empty_components")) {
    for (const auto& empty : entry["exactly_empty_components"]) {
      if (empty == component) return "";
    }
  }
  // No arguments at all count as an empty init, the way construct treats them.
  const json first = args.empty() ? json::object() : args[0];
  if (first.is_object() && first.contains(component) &&
      !first[component].get<std::string>().empty()) {
    return first[component].get<std::string>();
  }
  static const std::map<std::string, std::vector<std::string>> earlier = {
      {"protocol", {}},
      {"username", {}},
      {"password", {}},
      {"hostname", {"protocol"}},
      {"port", {"protocol", "hostname"}},
      {"pathname", {"protocol", "hostname", "port"}},
      {"search", {"protocol", "hostname", "port", "pathname"}},
      {"hash", {"protocol", "hostname", "port", "pathname", "search"}},
  };
  // A pattern given as a text has no separate members to look up, so this step is for inits.
  if (first.is_object()) {
    for (const std::string& name : earlier.at(component)) {
      if (first.contains(name)) return "*";
    }
  }
  std::optional<std::string> baseText;
  if (first.is_object() && first.contains("baseURL")) baseText = first["baseURL"];
  if (args.size() > 1 && args[1].is_string()) baseText = args[1];
  const std::string name = component;
  // Username and password are not inherited from a base URL, so they go straight to the final "*".
  if (baseText && name != "username" && name != "password") {
    auto base = Url::parse(*baseText);
    // This text is not meant to equal a component; it makes the comparison in runCase fail with a
    // readable reason.
    if (!base) return "<base URL does not parse>";
    if (name == "protocol") return std::string(base->scheme());
    if (name == "hostname") return std::string(base->hostname());
    if (name == "port") return base->port();
    if (name == "pathname") return std::string(base->pathname());
    // search() and hash() include their leading "?" or "#", which component patterns do not have,
    // so it is cut off. The test for empty comes first because substr(1) throws on an empty
    // std::string.
    if (name == "search") return base->search().empty() ? "" : base->search().substr(1);
    if (name == "hash") return base->hash().empty() ? "" : base->hash().substr(1);
  }
  return "*";
}

void expectInputsEqual(const UrlPatternResult& result, const json& expected) {
  // Returning on a size mismatch keeps the indexing below in range. In the same way the variant's
  // type is asserted before std::get, which throws on the wrong alternative.
  ASSERT_EQ(result.inputs.size(), expected.size());
  for (size_t i = 0; i < expected.size(); ++i) {
    if (expected[i].is_string()) {
      ASSERT_TRUE(std::holds_alternative<std::string>(result.inputs[i]));
      EXPECT_EQ(std::get<std::string>(result.inputs[i]), expected[i].get<std::string>());
    } else {
      ASSERT_TRUE(std::holds_alternative<UrlPatternInit>(result.inputs[i]));
      EXPECT_EQ(std::get<UrlPatternInit>(result.inputs[i]), initFromJson(expected[i]));
    }
  }
}

void expectComponentResult(const UrlPatternComponentResult& actual, const json& expected) {
  EXPECT_EQ(actual.input, expected["input"].get<std::string>());
  // Both sides go into maps, so the order in which groups are reported does not matter.
  std::map<std::string, std::optional<std::string>> actualGroups(actual.groups.begin(),
                                                                 actual.groups.end());
  std::map<std::string, std::optional<std::string>> expectedGroups;
  for (const auto& [name, value] : expected["groups"].items()) {
    // JSON null stands for a group that took no part in the match, which differs from a group that
    // matched "".
    expectedGroups[name] = value.is_null() ? std::nullopt : std::optional(value.get<std::string>());
  }
  EXPECT_EQ(actualGroups, expectedGroups);
}

// Runs one case the way the web-platform-tests harness does.
void runCase(const json& entry) {
  // The steps build on each other: each ASSERT returns on failure, so the code after it can rely
  // on the pattern or the result. The entry is const, and operator[] on a const json needs the key
  // to exist; members that may be absent are read with contains or value.
  auto pattern = construct(entry["pattern"]);
  if (entry.value("expected_obj", json()) == "error") {
    EXPECT_FALSE(pattern.ok()) << "construction should fail";
    return;
  }
  ASSERT_TRUE(pattern.ok()) << pattern.error();
  if (!entry.contains("inputs")) {
    // A construction-only case: its expected match lists the canonical form of the
    // components it is about.
    for (const auto& [component, expected] : entry["expected_match"].items()) {
      EXPECT_EQ(componentOf(*pattern, component), expected["input"].get<std::string>())
          << component;
    }
    return;
  }
  for (const char* component : kComponents) {
    // Strings the case states in "expected_obj" win over the ones derived from the harness rules.
    const json expectedObj = entry.value("expected_obj", json::object());
    const std::string expected = expectedObj.contains(component)
                                     ? expectedObj[component].get<std::string>()
                                     : expectedPatternString(entry, component);
    EXPECT_EQ(componentOf(*pattern, component), expected) << "pattern string of " << component;
  }
  bool tested = false;
  // The result has two layers: an error if matching itself failed, and inside it an empty optional
  // if nothing matched.
  auto result = execute(*pattern, entry["inputs"], tested);
  const json& expectedMatch = entry["expected_match"];
  if (expectedMatch == "error") {
    EXPECT_FALSE(result.ok());
    return;
  }
  ASSERT_TRUE(result.ok()) << result.error();
  // Null means that no match is expected, so test() has to return true exactly when the expected
  // value is not null.
  EXPECT_EQ(tested, !expectedMatch.is_null()) << "test()";
  if (expectedMatch.is_null()) {
    EXPECT_FALSE(result->has_value()) << "exec() should not match";
    return;
  }
  ASSERT_TRUE(result->has_value()) << "exec() should match";
  const UrlPatternResult& match = **result;
  // A case that does not list the inputs of its match expects to get back the ones it passed in.
  expectInputsEqual(match, expectedMatch.value("inputs", entry["inputs"]));
  std::set<std::string> exactlyEmpty;
  for (const auto& name : entry.value("exactly_empty_components", json::array())) {
    exactlyEmpty.insert(name.get<std::string>());
  }
  for (const char* component : kComponents) {
    json expected = expectedMatch.value(component, json());
    if (expected.is_null()) {
      // A component the case does not mention is expected to have matched the empty string through
      // "*", so its groups are {"0": ""}. If it is listed as exactly empty, its pattern is "" and
      // has no wildcard, hence no groups.
      expected = {{"input", ""}, {"groups", json::object()}};
      if (!exactlyEmpty.count(component)) expected["groups"]["0"] = "";
    }
    SCOPED_TRACE(std::string("exec() result for ") + component);
    expectComponentResult(componentOf(match, component), expected);
  }
}

TEST(UrlPatternWptTest, AllCasesPass) {
  const json cases = loadCases();
  ASSERT_TRUE(cases.is_array());
  // Guards against a cut-off data file, which would otherwise pass with few cases run.
  ASSERT_GT(cases.size(), 300u);
  size_t passed = 0;
  for (size_t i = 0; i < cases.size(); ++i) {
    // Each case's failures are collected first so that a known failure can be told apart
    // from a new one.
    ::testing::TestPartResultArray results;
    {
      ::testing::ScopedFakeTestPartResultReporter reporter(
          ::testing::ScopedFakeTestPartResultReporter::INTERCEPT_ONLY_CURRENT_THREAD, &results);
      // The reporter diverts failures to results while it lives. The inner braces end its life
      // before the checks below, so that ADD_FAILURE reaches the real test report.
      runCase(cases[i]);
    }
    std::string messages;
    for (int r = 0; r < results.size(); ++r) {
      if (results.GetTestPartResult(r).failed()) {
        messages += results.GetTestPartResult(r).message();
        messages += "\n";
      }
    }
    // The key is the position in the JSON array, so inserting or removing a case in the data
    // shifts the later keys and the map has to follow.
    const auto known = kKnownFailures.find(i);
    if (known != kKnownFailures.end()) {
      // A listed case must go on failing: once it passes, the test fails until its entry is taken
      // out.
      EXPECT_FALSE(messages.empty())
          << "case " << i << " is listed as a known failure but passes: " << known->second;
    } else if (!messages.empty()) {
      ADD_FAILURE() << "case " << i << ": " << cases[i].dump() << "\n" << messages;
    }
    if (messages.empty()) ++passed;
  }
  std::cout << "urlpatterntestdata.json: " << passed << " of " << cases.size() << " cases pass, "
            << kKnownFailures.size() << " known failures\n";
}

// ECMAScript meanings that ICU's own syntax would change, checked through the translation.
TEST(UrlPatternRegexTest, KeepsEcmaScriptSemantics) {
  // The input is a std::string because one row contains a NUL, which a plain C string would end
  // at.
  struct Case {
    const char* source;
    bool ignoreCase;
    std::string input;
    bool matches;
  };
  const Case cases[] = {
      {"^\\d$", false, "3", true},
      {"^\\d$", false, "\u0663", false},  // ICU's \d is any decimal digit
      {"^\\w$", false, "\u00e9", false},
      {"^\\s$", false, "\ufeff", true},
      {"^\\s$", false, "\u0085", false},  // ICU's \s includes NEL
      {"^a\\b", false, "a\u00e9", true},  // \b uses ECMAScript's ASCII word characters
      {"^.$", false, "\n", false},
      {"^.$", false, "\u2028", false},
      {"^.$", false, "\U0001F600", true},  // one code point, two UTF-16 units
      {"^a$", false, "a\n", false},        // ICU's "$" would match before a final "\n"
      {"^ss$", true, "\u00df", false},     // simple case folding only
      {"^k$", true, "\u212a", true},
      {"^[^a]$", true, "A", false},
      {"^\\w$", true, "\u017f", true},
      {"^[[a-z]--[aeiou]]$", false, "b", true},
      {"^[[a-z]--[aeiou]]$", false, "e", false},
      {"^[\\p{L}&&\\p{Lu}]$", false, "A", true},
      {"^[\\p{L}&&\\p{Lu}]$", false, "a", false},
      {"^[]$", false, "a", false},
      {"^[^]$", false, "\n", true},
      {"^\\u{1F600}\\uD83D\\uDE00$", false, "\U0001F600\U0001F600", true},
      {"^\\x41\\cJ\\0$", false, std::string("A\n\0", 3), true},
      {"^[\\-\\&!]+$", false, "-&!", true},
      {"^(a)(?:\\1)$", false, "aa", true},
      {"^a{2,3}?$", false, "aaa", true},
  };
  for (const Case& c : cases) {
    auto regex = pattern::Regex::compile(c.source, c.ignoreCase);
    // Stops at the first source that does not compile, since regex has no value to test with then.
    ASSERT_TRUE(regex.ok()) << c.source << ": " << regex.error();
    EXPECT_EQ(regex->test(c.input), c.matches) << c.source << " against \"" << c.input << "\"";
  }
}

TEST(UrlPatternRegexTest, RejectsWhatEcmaScriptOrIcuCannotRun) {
  for (const char* source : {
           "\\m",   // not an identity escape with the v flag
           "[a-]",  // "-" must be escaped in a v-flag class
           "[(]",   // so must "("
           "[a&&&b]",
           "[ab--c]",
           "a**",
           "{",
           "]",
           "a{2,1}",
           "\\1",         // no such group
           "(?<name>a)",  // named groups would not line up with the pattern's names
           "\\k<name>",
           "[\\q{abc}]",
           "(?<=a+)b",  // ICU needs a bounded lookbehind
           "(?i:a)",
       }) {
    EXPECT_FALSE(pattern::Regex::compile(source, false).ok()) << source;
  }
  // Deep nesting is refused rather than recursed into without bound.
  std::string deepGroups;
  std::string deepClasses;
  // Builds 100000 nested groups and as many nested classes; the next loop closes them, so depth
  // alone is the reason for the refusal.
  for (int i = 0; i < 100000; ++i) deepGroups += "(?:", deepClasses += "[";
  for (int i = 0; i < 100000; ++i) deepGroups += ")", deepClasses += "]";
  EXPECT_FALSE(pattern::Regex::compile(deepGroups, false).ok());
  EXPECT_FALSE(pattern::Regex::compile(deepClasses, false).ok());
  // Each "(?:" takes three characters, so the first 150 are 50 opening groups, and the last 50
  // characters are the matching ")". Fifty levels must still compile.
  EXPECT_TRUE(pattern::Regex::compile("^" + deepGroups.substr(0, 150) + "a" +
                                          deepGroups.substr(deepGroups.size() - 50) + "$",
                                      false)
                  .ok());
}

// The shortcuts for "*" and plain text must agree with the regular expression they skip.
TEST(UrlPatternComponentTest, FastPathsAgreeWithTheRegularExpression) {
  // Chosen where a shortcut could go astray: "." does not match "\n" or U+2028, so a "*" that
  // simply accepted everything would differ, and the Kelvin sign U+212A equals "k" just when case
  // is ignored.
  const char* inputs[] = {"", "foo", "FOO", "Foo\n", "a\u2028b", "\u212a", "K", "k", "caf\u00e9"};
  for (const char* text : {"*", "foo", "k", ""}) {
    for (const bool ignoreCase : {false, true}) {
      pattern::PatternOptions options;
      options.ignoreCase = ignoreCase;
      // The callback returns its text unchanged, so no canonicalization alters the pattern before
      // the comparison.
      auto component = pattern::Component::compile(
          text, [](std::string_view value) -> Result<std::string> { return std::string(value); },
          options);
      ASSERT_TRUE(component.ok()) << component.error();
      // Compiles the component's own expression text with the same case setting, which makes this
      // the reference for both test() and exec().
      auto regex = pattern::Regex::compile(component->regexpString(), ignoreCase);
      ASSERT_TRUE(regex.ok()) << regex.error();
      for (const char* input : inputs) {
        EXPECT_EQ(component->test(input), regex->test(input))
            << "\"" << text << "\" ignoreCase=" << ignoreCase << " against \"" << input << "\"";
        EXPECT_EQ(component->exec(input), regex->exec(input)) << text << " " << input;
      }
    }
  }
}

TEST(UrlPatternTest, UrlValuesAndTextsMatchAlike) {
  struct Case {
    const char* pattern;
    const char* url;
    bool matches;
  };
  const Case cases[] = {
      {"https://dovraapp.io/*", "https://dovraapp.io/", true},
      {"https://dovraapp.io/*", "https://dovraapp.io/app/x?y#z", true},
      {"https://dovraapp.io/*", "http://dovraapp.io/", false},
      {"https://dovraapp.io/*", "https://dovraapp.io:8443/", false},
      {"https://dovraapp.io/*", "https://dovraapp.io:443/", true},  // the default port
      {"https://dovraapp.io/*", "https://evil.dovraapp.io.example/", false},
      {"https://dovraapp.io/*", "https://user:pw@dovraapp.io/", true},
      {"https://dovraapp.io:8443/*", "https://dovraapp.io:8443/a", true},
      {"https://*.dovraapp.io/*", "https://api.dovraapp.io/a", true},
      {"https://*.dovraapp.io/*", "https://dovraapp.io/a", false},
      {"https://dovraapp.io/app/:id(\\d+)", "https://dovraapp.io/app/42", true},
      {"https://dovraapp.io/app/:id(\\d+)", "https://dovraapp.io/app/x", false},
      {"http{s}?://[\\:\\:1]\\:*/*", "http://[::1]:8080/x", true},
      {"data\\:*", "data:text/plain,hi", true},
  };
  for (const Case& c : cases) {
    auto pattern = UrlPattern::create(c.pattern);
    ASSERT_TRUE(pattern.ok()) << c.pattern << ": " << pattern.error();
    auto url = Url::parse(c.url);
    ASSERT_TRUE(url.ok()) << c.url;
    // The same URL goes in once parsed and once as text, and both must give the same answer.
    EXPECT_EQ(pattern->test(*url), c.matches) << c.pattern << " against " << c.url;
    EXPECT_EQ(pattern->test(c.url), c.matches) << c.pattern << " against " << c.url;
    EXPECT_EQ(pattern->exec(*url).has_value(), c.matches) << c.pattern << " against " << c.url;
  }
  // A text that does not parse as a URL counts as no match and not as an error.
  EXPECT_FALSE(UrlPattern::create("https://dovraapp.io/*")->test("not a url"));
  EXPECT_TRUE(UrlPattern::create("https://dovraapp.io/*")->test("/x", "https://dovraapp.io/"));
}

TEST(UrlPatternTest, ExecReportsGroupsByName) {
  auto pattern = UrlPattern::create("https://:sub.example.com/v1/:kind/:id?{/*}?");
  ASSERT_TRUE(pattern.ok()) << pattern.error();
  auto result = pattern->exec("https://api.example.com/v1/users/42");
  ASSERT_TRUE(result.has_value());
  EXPECT_EQ(result->hostname.group("sub"), "api");
  EXPECT_EQ(result->pathname.group("kind"), "users");
  EXPECT_EQ(result->pathname.group("id"), "42");
  EXPECT_EQ(result->pathname.group("0"), std::nullopt);  // took no part
  // An unknown name gives nullopt too, so group() alone does not tell it from a group that took no
  // part.
  EXPECT_EQ(result->pathname.group("missing"), std::nullopt);
  ASSERT_EQ(result->inputs.size(), 1u);
  EXPECT_EQ(std::get<std::string>(result->inputs[0]), "https://api.example.com/v1/users/42");
}

TEST(UrlPatternTest, OptionsAndRegExpGroups) {
  // The options are filled by position: the true is meant for ignoreCase.
  auto insensitive = UrlPattern::create("https://example.com/Docs/*", UrlPatternOptions{true});
  ASSERT_TRUE(insensitive.ok());
  EXPECT_TRUE(insensitive->test("https://example.com/docs/a"));
  EXPECT_FALSE(
      UrlPattern::create("https://example.com/Docs/*")->test("https://example.com/docs/a"));

  // The custom expression in parentheses counts as a regular expression group; plain names and "*"
  // do not.
  EXPECT_TRUE(UrlPattern::create("https://example.com/:id(\\d+)")->hasRegExpGroups());
  EXPECT_FALSE(UrlPattern::create("https://example.com/:id/*")->hasRegExpGroups());
}

// A written default port is no port, with the protocol and port compared in canonical form:
// URLs never show a default port, so keeping "80" would make the pattern match nothing.
TEST(UrlPatternTest, DefaultPortOfTheCanonicalProtocolIsDropped) {
  // All three spellings have the canonical form "http", whose default port is 80.
  for (const char* protocol : {"http", "HTTP", "http:"}) {
    UrlPatternInit init;
    init.protocol = protocol;
    init.port = "80";
    auto pattern = UrlPattern::create(init);
    ASSERT_TRUE(pattern.ok()) << pattern.error();
    EXPECT_EQ(pattern->port(), "") << protocol;
    // The parser drops ":80" from this URL, so the empty port on both sides is what makes them
    // match.
    EXPECT_TRUE(pattern->test("http://example.com:80/")) << protocol;
  }
  // The default for https is 443, so here 80 is a real port and must stay.
  UrlPatternInit other;
  other.protocol = "https";
  other.port = "80";
  EXPECT_EQ(UrlPattern::create(other)->port(), "80");
}

TEST(UrlPatternTest, ConstructionErrorsSayWhatIsWrong) {
  struct Case {
    const char* pattern;
    const char* mentions;
  };
  const Case cases[] = {
      {"/relative", "base URL"},
      {"https://example.com/:id/:id", "\"id\" repeats"},
      {"https://example.com/(a", "not closed"},
      {"https://example.com/{a", "not closed"},
      {"https://example.com/(\\m)", "regular expression"},
      {"https://exa mple.com/", "hostname"},
      {"https://example.com:99999/", "port"},
  };
  for (const Case& c : cases) {
    auto pattern = UrlPattern::create(c.pattern);
    ASSERT_FALSE(pattern.ok()) << c.pattern;
    // Looks for a fragment of the message, so its wording can change as long as the named part
    // remains.
    EXPECT_NE(pattern.error().find(c.mentions), std::string::npos)
        << c.pattern << ": " << pattern.error();
  }
  // The pattern text would be fine with a valid base; it is the base that fails to parse.
  EXPECT_FALSE(UrlPattern::create("/x", "not a base").ok());
}

// Leaves the other fields unset. The tests below use it both for the pattern, where unset
// components become "*", and for the input to match.
UrlPatternInit pathnameInit(std::string pathname) {
  UrlPatternInit init;
  init.pathname = std::move(pathname);
  return init;
}

// A regular expression with exponential backtracking gives up instead of hanging.
TEST(UrlPatternTest, RunawayRegularExpressionDoesNotMatch) {
  auto pattern = UrlPattern::create(pathnameInit("/((?:a+)+)b"));
  ASSERT_TRUE(pattern.ok()) << pattern.error();
  EXPECT_TRUE(pattern->test(pathnameInit("/aaab")));
  // With no "b" to end on, the nested "+" can split the 64 letters in 2^63 ways. Giving up is
  // reported as no match, so test() returns false; the short input above shows that the pattern
  // itself works.
  EXPECT_FALSE(pattern->test(pathnameInit("/" + std::string(64, 'a') + "c")));
}

// A compiled pattern is shared by copies and matched from several threads at once.
TEST(UrlPatternTest, ConcurrentMatching) {
  auto pattern = UrlPattern::create("https://:sub.example.com/:id(\\d+)");
  ASSERT_TRUE(pattern.ok());
  std::vector<std::thread> threads;
  // One counter for each thread. A thread writes just to its own slot and the vector is not
  // resized, so no lock is needed.
  std::vector<int> wrong(4, 0);
  for (int t = 0; t < 4; ++t) {
    // The pattern is captured by value and the counters by reference, so all threads must be
    // joined before wrong goes out of scope. The lambda is not mutable, which makes copy const and
    // limits it to const member functions.
    threads.emplace_back([copy = *pattern, &wrong, t] {
      for (int i = 0; i < 500; ++i) {
        // The factor t + 1 gives the threads different numbers, so a group that leaked from
        // another thread's match would show up as a wrong id.
        const std::string id = std::to_string(i * (t + 1));
        auto result = copy.exec("https://w" + std::to_string(t) + ".example.com/" + id);
        if (!result || result->pathname.group("id") != id) ++wrong[t];
        // The "x" before the digits breaks "\d+", so this URL must not match.
        if (copy.test("https://w.example.com/x" + id)) ++wrong[t];
      }
    });
  }
  // Joining before the comparison makes the writes of the threads visible here.
  for (auto& thread : threads) thread.join();
  EXPECT_EQ(wrong, std::vector<int>(4, 0));
}

}  // namespace
}  // namespace dovra::url
