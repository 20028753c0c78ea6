// Parser behaviour the shared WPT data does not reach: file URLs and drive letters,
// invalid UTF-8, the component getters, record round trips and the URL Pattern hooks.
#include <gtest/gtest.h>

#include <string>

#include "url/url.h"

namespace dovra::url {
namespace {

struct ParseCase {
  const char* input;
  const char* base;          // nullptr: no base
  const char* expectedHref;  // nullptr: must fail
};

// Checks a row in two passes: the input must give the expected href, and that href, parsed again
// without a base, must give itself. The ASSERT macros return from this helper and not from the
// test, so the rows after a failed one still run.
void expectParses(const ParseCase& c) {
  Result<Url> url = c.base ? Url::parse(c.input, std::string_view(c.base)) : Url::parse(c.input);
  const std::string label =
      std::string("input \"") + c.input + "\" base " + (c.base ? c.base : "(none)");
  // gtest evaluates the streamed text just when the check fails, so url->href() runs when there is
  // a URL to read, and url.error() below when there is an error.
  if (c.expectedHref == nullptr) {
    EXPECT_FALSE(url) << label << " gave " << url->href();
    return;
  }
  ASSERT_TRUE(url) << label << ": " << url.error();
  EXPECT_EQ(url->href(), c.expectedHref) << label;
  Result<Url> reparsed = Url::parse(url->href());
  ASSERT_TRUE(reparsed) << label;
  EXPECT_EQ(reparsed->href(), url->href()) << label;
}

TEST(UrlParser, FileUrlsAndDriveLetters) {
  // In "file:/C|\foo\..\bar" the backslashes act as slashes, "C|" becomes "C:" and ".." removes
  // "foo", which leaves "/C:/bar". A drive letter in first place survives "..", so "/C:/../.."
  // ends as "/C:/", but in "/a/C:/.." it is an ordinary segment and goes. A path of "/x" keeps the
  // drive of its base, while "D|/x" replaces it.
  const ParseCase cases[] = {
      {"file:", nullptr, "file:///"},
      {"file:?q", nullptr, "file:///?q"},
      {"file:///C|/foo", nullptr, "file:///C:/foo"},
      {"file://C|/foo", nullptr, "file:///C:/foo"},
      {"file:/C|\\foo\\..\\bar", nullptr, "file:///C:/bar"},
      {"file://localhost/x", nullptr, "file:///x"},
      {"file://LOCALHOST/x", nullptr, "file:///x"},
      {"file://example.net/C:/", nullptr, "file://example.net/C:/"},
      {"file://EXAMPLE.net/a", nullptr, "file://example.net/a"},
      {"file://[1::8]/", nullptr, "file://[1::8]/"},
      {"file://host:80/", nullptr, nullptr},
      {"file://user@host/", nullptr, nullptr},
      {"file:///C:/../..", nullptr, "file:///C:/"},
      {"file:///a/C:/..", nullptr, "file:///a/"},
      {"/x", "file:///C:/a/b", "file:///C:/x"},
      {"..", "file:///C:/a/b", "file:///C:/"},
      {"D|/x", "file:///a/b", "file:///D:/x"},
      {"?q", "file://h/a/b?old#f", "file://h/a/b?q"},
      {"#f", "file://h/a/b?old", "file://h/a/b?old#f"},
      {"x", "file://h/a/b?old", "file://h/a/x"},
      {"", "file://h/a/b?old#f", "file://h/a/b?old"},
      {"//other/y", "file://h/a/b", "file://other/y"},
  };
  for (const auto& c : cases) expectParses(c);
  // A file URL has an opaque origin, which is written as "null".
  EXPECT_EQ(Url::parse("file:///x").value().origin(), "null");
}

// Bytes that are not UTF-8 read as U+FFFD, one per maximal invalid subsequence.
TEST(UrlParser, InvalidUtf8BecomesReplacementCharacter) {
  // "\xE2\x80" is one cut-off sequence and gives one U+FFFD, encoded as %EF%BF%BD. "\xED\xA0\x80"
  // gives three, because \xA0 cannot follow \xED (that would be a surrogate) and each byte then
  // stands alone. In a special host the replacement character fails the parse, whether the byte is
  // raw or written as %FF. The "ex\xFF" literal is split because a hex escape would take the "a"
  // of "ample" as another digit.
  const ParseCase cases[] = {
      {"https://example.com/\xFF", nullptr, "https://example.com/%EF%BF%BD"},
      {"https://example.com/\xE2\x80", nullptr, "https://example.com/%EF%BF%BD"},
      {"https://example.com/\xF0\x9F\x98x", nullptr, "https://example.com/%EF%BF%BDx"},
      {"https://example.com/\xED\xA0\x80", nullptr,
       "https://example.com/%EF%BF%BD%EF%BF%BD%EF%BF%BD"},
      // The tab is dropped after decoding, so it does not glue the bytes into U+2020.
      {"https://example.com/\xE2\t\x80\xA0", nullptr,
       "https://example.com/%EF%BF%BD%EF%BF%BD%EF%BF%BD"},
      {"https://example.com/?\xC0\xAF#\x80", nullptr,
       "https://example.com/?%EF%BF%BD%EF%BF%BD#%EF%BF%BD"},
      {"sc://\xC3/", nullptr, "sc://%EF%BF%BD/"},
      {"https://ex\xFF"
       "ample.com/",
       nullptr, nullptr},
      {"https://ex%FFample.com/", nullptr, nullptr},
      {"\xFF:x", nullptr, nullptr},
  };
  for (const auto& c : cases) expectParses(c);
  // An embedded NUL byte is a C0 control like any other.
  std::string withNul("https://example.com/a\0b", 23);
  // The explicit length of 23 (20 bytes up to the last slash, then "a", NUL and "b") keeps the NUL
  // in the string; built from the pointer alone, the text would end at "/a".
  EXPECT_EQ(Url::parse(withNul).value().pathname(), "/a%00b");
}

TEST(UrlParser, GettersTellNullFromEmpty) {
  Url none = Url::parse("https://example.com/p").value();
  Url empty = Url::parse("https://example.com/p?#").value();
  Url full = Url::parse("https://u:pw@example.com:8443/p?q=1#frag").value();
  EXPECT_FALSE(none.query());
  EXPECT_FALSE(none.fragment());
  // query() and fragment() return an optional, so "?" with nothing after it differs from no "?" at
  // all. search() and hash() give "" for the empty component and so cannot show that difference.
  EXPECT_EQ(empty.query(), std::optional<std::string_view>(""));
  EXPECT_EQ(empty.fragment(), std::optional<std::string_view>(""));
  EXPECT_EQ(empty.search(), "");
  EXPECT_EQ(empty.hash(), "");
  EXPECT_EQ(full.query(), std::optional<std::string_view>("q=1"));
  EXPECT_EQ(full.fragment(), std::optional<std::string_view>("frag"));
  EXPECT_EQ(full.scheme(), "https");
  EXPECT_EQ(full.username(), "u");
  EXPECT_EQ(full.password(), "pw");
  EXPECT_EQ(full.host(), "example.com:8443");
  EXPECT_EQ(full.portNumber(), std::optional<uint16_t>(8443));
  EXPECT_EQ(full.hrefWithoutFragment(), "https://u:pw@example.com:8443/p?q=1");
  EXPECT_EQ(full.origin(), "https://example.com:8443");
  EXPECT_TRUE(full.includesCredentials());
  EXPECT_EQ(full.hostKind(), HostKind::Domain);
  EXPECT_EQ(Url::parse("http://[::1]/").value().hostKind(), HostKind::IPv6);
  EXPECT_EQ(Url::parse("http://1.2.3.4/").value().hostKind(), HostKind::IPv4);
  EXPECT_EQ(Url::parse("sc://h/").value().hostKind(), HostKind::Opaque);
  EXPECT_EQ(Url::parse("sc:///").value().hostKind(), HostKind::Empty);
  EXPECT_EQ(Url::parse("sc:/").value().hostKind(), HostKind::None);
}

TEST(UrlParser, OpaquePathsAndBases) {
  Url mail = Url::parse("mailto:someone@example.com").value();
  EXPECT_TRUE(mail.hasOpaquePath());
  EXPECT_FALSE(mail.canBeBase());
  // This base is a parsed Url passed by pointer, where expectParses passes text. An opaque path
  // has no segments to resolve against, so "x" fails, and a reference that is just a fragment
  // still works.
  EXPECT_FALSE(Url::parse("x", &mail));
  EXPECT_EQ(Url::parse("#top", &mail).value().href(), "mailto:someone@example.com#top");
  // A space just before "?" or "#" in an opaque path is kept as "%20", so dropping the
  // query or fragment later leaves a URL that parses back to itself.
  Url spaced = Url::parse("sc:a b ?q").value();
  // The space between "a" and "b" stays as it is; the one followed by "?" turns into "%20".
  EXPECT_EQ(spaced.href(), "sc:a b%20?q");
  spaced.setSearch("");
  EXPECT_EQ(spaced.href(), "sc:a b%20");
  EXPECT_EQ(Url::parse(spaced.href()).value().href(), spaced.href());
}

TEST(UrlParser, RecordRoundTripsAndDefaultUrl) {
  // The inputs cover different record shapes: credentials with a port, an opaque path, a drive
  // letter, an IPv6 host and an empty path. In "non-spec:/.//p" the path is "//p" with no host,
  // and the "/." keeps "p" from being read as one.
  for (const char* input : {"https://u:p@example.com:81/a/b?c#d", "sc:opaque?q", "non-spec:/.//p",
                            "file:///C:/x", "sc://[::1]/", "blob:https://example.com/uuid", "a:"}) {
    Url url = Url::parse(input).value();
    EXPECT_EQ(Url::fromRecord(url.record()), url) << input;
  }
  Url empty;
  EXPECT_EQ(empty.href(), ":");
  EXPECT_EQ(empty.scheme(), "");
  EXPECT_EQ(empty.pathname(), "");
  EXPECT_EQ(empty.record(), UrlRecord{});
  // A blob URL takes its origin from the URL in its path. Port 443 is the https default and drops
  // out; an ftp URL inside gives an opaque origin.
  EXPECT_EQ(Url::parse("blob:https://example.com:443/uuid").value().origin(),
            "https://example.com");
  EXPECT_EQ(Url::parse("blob:ftp://example.com/uuid").value().origin(), "null");
}

TEST(UrlParser, BaseThatFailsFailsTheParse) {
  EXPECT_FALSE(Url::parse("/a", std::string_view("not a url")));
  // The input is absolute and would parse alone, as the next line shows, yet a base that does not
  // parse still fails the call.
  EXPECT_FALSE(Url::parse("https://ok.example/", std::string_view("not a url")));
  EXPECT_TRUE(Url::canParse("https://ok.example/"));
  EXPECT_FALSE(Url::canParse("https://"));
}

TEST(UrlStateOverride, RecordOverrides) {
  UrlRecord record = Url::parse("https://example.com/a?b#c").value().record();
  // The override adds to what the record holds: onto "/a" goes "x y", ".." removes it again, and
  // "z" makes "/a/z". The fragment below grows the same way, from "c" to "cq%20r", so these calls
  // depend on their order.
  ASSERT_TRUE(parseWithStateOverride("x y/../z", record, ParserState::Path));
  EXPECT_EQ(record.path, "/a/z");
  ASSERT_TRUE(parseWithStateOverride("q r", record, ParserState::Fragment));
  EXPECT_EQ(record.fragment, std::optional<std::string>("cq%20r"));
  EXPECT_FALSE(parseWithStateOverride("99999", record, ParserState::Port));
  EXPECT_FALSE(parseWithStateOverride("host:1", record, ParserState::Hostname));

  Url url = Url::parse("https://example.com/").value();
  // The overload that takes a Url must leave it unchanged on failure, which the href check after
  // it confirms.
  EXPECT_FALSE(parseWithStateOverride("bad host", url, ParserState::Host));
  EXPECT_EQ(url.href(), "https://example.com/");
  EXPECT_TRUE(parseWithStateOverride("other.example:8080", url, ParserState::Host));
  EXPECT_EQ(url.href(), "https://other.example:8080/");
}

TEST(UrlStateOverride, CanonicalizersForUrlPattern) {
  EXPECT_EQ(canonicalizeProtocol("HTTPS").value(), "https");
  EXPECT_FALSE(canonicalizeProtocol("1http"));
  EXPECT_EQ(canonicalizeProtocol("").value(), "");
  // Username and password come back as plain strings, since percent-encoding cannot fail; the
  // functions that can reject their text return a Result.
  EXPECT_EQ(canonicalizeUsername("a b:c"), "a%20b%3Ac");
  EXPECT_EQ(canonicalizePassword("p@ss"), "p%40ss");
  // Without a special protocol the hostname is an opaque host and keeps its case.
  EXPECT_EQ(canonicalizeHostname("EXAMPLE.com").value(), "EXAMPLE.com");
  EXPECT_EQ(canonicalizeHostname("EXAMPLE.com", "https").value(), "example.com");
  EXPECT_EQ(canonicalizeHostname("xn--bcher-kva.de", "https").value(), "xn--bcher-kva.de");
  EXPECT_FALSE(canonicalizeHostname("bad host"));
  EXPECT_FALSE(canonicalizeHostname("host:1"));
  EXPECT_EQ(canonicalizePort("8080", "http").value(), "8080");
  EXPECT_EQ(canonicalizePort("80", "http").value(), "");
  // Port parsing stops at the first character that is not a digit, so "8080x" gives "8080", but
  // "x" has no digit to start with and fails.
  EXPECT_EQ(canonicalizePort("8080x").value(), "8080");
  EXPECT_FALSE(canonicalizePort("x"));
  EXPECT_FALSE(canonicalizePort("65536"));
  EXPECT_EQ(canonicalizePathname("/a/./b/../c").value(), "/a/c");
  EXPECT_EQ(canonicalizePathname("a b").value(), "a%20b");
  EXPECT_EQ(canonicalizeOpaquePathname("a b").value(), "a b");
  // "#" cannot end the query here, so it is encoded as "%23". The fragment set leaves "#" alone,
  // hence "a%20b#" below.
  EXPECT_EQ(canonicalizeSearch("a=b c#d").value(), "a=b%20c%23d");
  EXPECT_EQ(canonicalizeHash("a b#").value(), "a%20b#");
}

TEST(UrlEncoding, PercentEncodeSets) {
  struct Case {
    EncodeSet set;
    const char* encoded;    // each of these must become %XX
    const char* unchanged;  // and these must stay
  };
  const Case cases[] = {
      {EncodeSet::C0Control, "\x01\x1F\x7F\xC3", " \"#<>'`{}?/:@%"},
      {EncodeSet::Fragment, " \"<>`", "#'{}?/:@%^|"},
      {EncodeSet::Query, " \"#<>", "'`{}?/:@%^|"},
      {EncodeSet::SpecialQuery, " \"#<>'", "`{}?/:@%^|"},
      {EncodeSet::Path, " \"#<>?`{}", "'/:@%^|[]\\;=$&+,"},
      {EncodeSet::Userinfo, " \"#<>?`{}/:;=@[\\]^|", "'$&+,%!()*~"},
      {EncodeSet::Component, " \"#<>?`{}/:;=@[\\]^|$%&+,", "!'()*~-._"},
      {EncodeSet::FormUrlencoded, " \"#<>?`{}/:;=@[\\]^|$%&+,!'()~", "*-._"},
  };
  for (const Case& c : cases) {
    // Bytes go in one at a time, so a result of length 3 means exactly one %XX. The loop ends at
    // NUL, which therefore cannot be listed in a row.
    for (const char* p = c.encoded; *p != '\0'; ++p) {
      std::string one(1, *p);
      EXPECT_EQ(percentEncode(one, c.set).size(), 3u)
          << "set " << static_cast<int>(c.set) << " should encode '" << one << "'";
    }
    EXPECT_EQ(percentEncode(c.unchanged, c.set), c.unchanged) << static_cast<int>(c.set);
  }
  // The third argument turns a space into "+"; without it the same set gives "%20", as checked
  // further down.
  EXPECT_EQ(percentEncode("a b\xE2\x80\xA0", EncodeSet::FormUrlencoded, true), "a+b%E2%80%A0");
  // Long inputs are skipped eight bytes at a time; a byte to encode must be found at any
  // offset within such a block, between plain letters.
  for (EncodeSet set : {EncodeSet::C0Control, EncodeSet::Fragment, EncodeSet::Query,
                        EncodeSet::SpecialQuery, EncodeSet::Path, EncodeSet::Userinfo}) {
    for (int byte = 0; byte < 256; ++byte) {
      const std::string one(1, static_cast<char>(byte));
      const std::string encodedOne = percentEncode(one, set);
      // Each input is 21 bytes long. Offsets 0 to 15 put the byte at every place in the first two
      // blocks, and 16 puts it in the five bytes left over.
      for (size_t offset = 0; offset < 17; ++offset) {
        const std::string before(offset, 'a'), after(20 - offset, 'z');
        ASSERT_EQ(percentEncode(before + one + after, set), before + encodedOne + after)
            << "set " << static_cast<int>(set) << " byte " << byte << " offset " << offset;
      }
    }
  }
  EXPECT_EQ(percentEncode("a b", EncodeSet::FormUrlencoded), "a%20b");
  // "%41" decodes to "A", while "%zz", "%4" and the final "%" are not complete escapes and stay as
  // written.
  EXPECT_EQ(percentDecode("%41%zz%4%c3%a9%"), "A%zz%4\xC3\xA9%");
}

TEST(UrlHosts, DomainToAscii) {
  EXPECT_EQ(domainToAscii("EXAMPLE.COM").value(), "example.com");
  EXPECT_EQ(domainToAscii("B\xC3\xBC"
                          "cher.de")
                .value(),
            "xn--bcher-kva.de");
  EXPECT_EQ(domainToAscii("a..b").value(), "a..b");
  EXPECT_EQ(domainToAscii("-x.com").value(), "-x.com");
  // The second argument turns on stricter rules: "-x.com" passed without it on the line above.
  EXPECT_FALSE(domainToAscii("-x.com", true));
  EXPECT_FALSE(domainToAscii("a_b.com", true));
  EXPECT_FALSE(domainToAscii("xn--a"));
  EXPECT_FALSE(domainToAscii(""));
  EXPECT_FALSE(domainToAscii("exa mple"));
  EXPECT_FALSE(domainToAscii("a%b"));
  EXPECT_FALSE(domainToAscii("\xFF"));
  EXPECT_TRUE(isSpecialScheme("wss"));
  // The comparison is case-sensitive, so the scheme has to be lowercased before the call.
  EXPECT_FALSE(isSpecialScheme("HTTP"));
  EXPECT_EQ(defaultPort("ftp"), std::optional<uint16_t>(21));
  EXPECT_EQ(defaultPort("file"), std::nullopt);
}

}  // namespace
}  // namespace dovra::url
