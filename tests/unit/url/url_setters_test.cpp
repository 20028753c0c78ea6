// The URL API setters: each case starts from a URL, sets one component and checks href.
#include <gtest/gtest.h>

#include <string>

#include "url/url.h"

namespace dovra::url {
namespace {

enum class Setter { Protocol, Username, Password, Host, Hostname, Port, Pathname, Search, Hash };

struct SetterCase {
  Setter setter;
  const char* start;
  const char* value;
  const char* expectedHref;
};

bool apply(Url& url, Setter setter, std::string_view value) {
  switch (setter) {
    case Setter::Protocol:
      return url.setProtocol(value);
    case Setter::Username:
      return url.setUsername(value);
    case Setter::Password:
      return url.setPassword(value);
    case Setter::Host:
      return url.setHost(value);
    case Setter::Hostname:
      return url.setHostname(value);
    case Setter::Port:
      return url.setPort(value);
    case Setter::Pathname:
      return url.setPathname(value);
    case Setter::Search:
      return url.setSearch(value);
    case Setter::Hash:
      return url.setHash(value);
  }
  return false;
}

const SetterCase kCases[] = {
    // protocol: special and non-special schemes do not trade places.
    {Setter::Protocol, "a://example.net", "b", "b://example.net"},
    {Setter::Protocol, "https://example.net:1234/", "http", "http://example.net:1234/"},
    {Setter::Protocol, "http://example.net:443/", "https", "https://example.net/"},
    {Setter::Protocol, "https://example.net/", "foo", "https://example.net/"},
    {Setter::Protocol, "mailto:me@example.net", "http", "mailto:me@example.net"},
    {Setter::Protocol, "http://example.net/", "HTTPS:ignored", "https://example.net/"},
    {Setter::Protocol, "http://example.net/", "1http", "http://example.net/"},
    {Setter::Protocol, "http://user@example.net/", "file", "http://user@example.net/"},
    {Setter::Protocol, "http://example.net:8080/", "file", "http://example.net:8080/"},
    {Setter::Protocol, "file:///x", "http", "file:///x"},
    {Setter::Protocol, "http://example.net/", "file", "file://example.net/"},
    // username / password: not for URLs without a real host, nor for file URLs.
    {Setter::Username, "http://example.net/", "me", "http://me@example.net/"},
    {Setter::Username, "http://:secret@example.net/", "me", "http://me:secret@example.net/"},
    {Setter::Username, "http://me@example.net/", "", "http://example.net/"},
    {Setter::Username, "http://example.net/", "a b:c@d/", "http://a%20b%3Ac%40d%2F@example.net/"},
    {Setter::Username, "file:///home", "me", "file:///home"},
    {Setter::Username, "unix:/run/foo.socket", "me", "unix:/run/foo.socket"},
    {Setter::Password, "http://example.net/", "secret", "http://:secret@example.net/"},
    {Setter::Password, "http://me:secret@example.net/", "", "http://me@example.net/"},
    {Setter::Password, "sc:///p", "x", "sc:///p"},
    // host: a port may come along; an out-of-range port still leaves the new host.
    {Setter::Host, "http://example.net/", "example.com:8080", "http://example.com:8080/"},
    {Setter::Host, "http://example.net:8080/", "example.com", "http://example.com:8080/"},
    {Setter::Host, "http://example.net/path", "example.com:8080stuff2",
     "http://example.com:8080/path"},
    {Setter::Host, "http://example.net/path", "example.com:65536", "http://example.com/path"},
    {Setter::Host, "http://example.net/path", "EXAMPLE.com/x?y#z", "http://example.com/path"},
    {Setter::Host, "http://example.net/", "", "http://example.net/"},
    {Setter::Host, "http://example.net/", "exa mple", "http://example.net/"},
    {Setter::Host, "sc://x/", "", "sc:///"},
    {Setter::Host, "sc://user@x/", "", "sc://user@x/"},
    {Setter::Host, "mailto:me@example.net", "example.com", "mailto:me@example.net"},
    {Setter::Host, "http://example.net/", "[::1]:81", "http://[::1]:81/"},
    {Setter::Host, "file://y/", "loc%41lhost", "file:///"},
    // hostname: never a port.
    {Setter::Hostname, "http://example.net:8080/", "example.com:443", "http://example.net:8080/"},
    {Setter::Hostname, "http://example.net:8080/", "example.com", "http://example.com:8080/"},
    {Setter::Hostname, "sc://x/", "", "sc:///"},
    {Setter::Hostname, "http://example.net/", "", "http://example.net/"},
    {Setter::Hostname, "file://y/", "x:123", "file://y/"},
    {Setter::Hostname, "http://example.net/", "0x7f.1", "http://127.0.0.1/"},
    // port: digits up to the first non-digit; default ports disappear.
    {Setter::Port, "http://example.net:8080/", "", "http://example.net/"},
    {Setter::Port, "http://example.net/", "80", "http://example.net/"},
    {Setter::Port, "https://example.net:8080/", "443", "https://example.net/"},
    {Setter::Port, "http://example.net/", "8080stuff", "http://example.net:8080/"},
    {Setter::Port, "http://example.net:8080/", "65536", "http://example.net:8080/"},
    {Setter::Port, "http://example.net:8080/", "stuff", "http://example.net:8080/"},
    {Setter::Port, "file://localhost/", "12", "file:///"},
    {Setter::Port, "unix:/run/foo.socket", "12", "unix:/run/foo.socket"},
    // pathname: parsed from the path start state; "?" and "#" are path characters here.
    {Setter::Pathname, "unix:/run/foo.socket?timeout=10", "/var/log/../run/bar.socket",
     "unix:/var/run/bar.socket?timeout=10"},
    {Setter::Pathname, "https://example.net#nav", "home", "https://example.net/home#nav"},
    {Setter::Pathname, "https://example.net#nav", "../home", "https://example.net/home#nav"},
    {Setter::Pathname, "https://example.net/", "a?b#c d", "https://example.net/a%3Fb%23c%20d"},
    {Setter::Pathname, "https://example.net/", "\\a\\b", "https://example.net/a/b"},
    {Setter::Pathname, "sc://example.net/", "\\a", "sc://example.net/\\a"},
    {Setter::Pathname, "sc://x/p", "", "sc://x"},
    {Setter::Pathname, "non-spec:/", "/.//p", "non-spec:/.//p"},
    {Setter::Pathname, "non-spec:/", "//p", "non-spec:/.//p"},
    {Setter::Pathname, "mailto:me@example.net", "/foo", "mailto:me@example.net"},
    // search and hash: one leading "?" / "#" is dropped; "" removes the component.
    {Setter::Search, "https://example.net#nav", "lang=fr", "https://example.net/?lang=fr#nav"},
    {Setter::Search, "https://example.net?lang=en-US#nav", "?", "https://example.net/?#nav"},
    {Setter::Search, "https://example.net?lang=en-US#nav", "", "https://example.net/#nav"},
    {Setter::Search, "https://example.net/", "??a#b c'", "https://example.net/??a%23b%20c%27"},
    {Setter::Search, "sc://x/", "a'b", "sc://x/?a'b"},
    {Setter::Search, "mailto:me@example.net", "x y", "mailto:me@example.net?x%20y"},
    {Setter::Hash, "https://example.net", "main", "https://example.net/#main"},
    {Setter::Hash, "https://example.net#nav", "#", "https://example.net/#"},
    {Setter::Hash, "https://example.net#nav", "", "https://example.net/"},
    {Setter::Hash, "https://example.net/", "##a b`<", "https://example.net/##a%20b%60%3C"},
    {Setter::Hash, "javascript:alert(1)", "castle", "javascript:alert(1)#castle"},
};

TEST(UrlSetters, Table) {
  for (const SetterCase& c : kCases) {
    Result<Url> url = Url::parse(c.start);
    ASSERT_TRUE(url) << c.start;
    apply(*url, c.setter, c.value);
    EXPECT_EQ(url->href(), c.expectedHref) << "setter " << static_cast<int>(c.setter) << " on "
                                           << c.start << " with \"" << c.value << "\"";
    // Whatever a setter did, the URL must stay what parsing its href gives.
    Result<Url> reparsed = Url::parse(url->href());
    ASSERT_TRUE(reparsed) << url->href();
    EXPECT_EQ(reparsed->record(), url->record()) << url->href();
  }
}

TEST(UrlSetters, ReturnValueTellsWhetherTheValueWasTaken) {
  Url url = Url::parse("http://example.net/path").value();
  EXPECT_TRUE(url.setPort("8080"));
  EXPECT_FALSE(url.setPort("stuff"));
  EXPECT_FALSE(url.setProtocol("mailto"));
  EXPECT_FALSE(url.setHost("example.com:65536"));  // host taken, port refused
  EXPECT_EQ(url.href(), "http://example.com:8080/path");
  EXPECT_TRUE(url.setHash("x"));
  EXPECT_TRUE(url.setHref("sc:opaque"));
  EXPECT_FALSE(url.setPathname("/p"));
  EXPECT_FALSE(url.setHref("no scheme").ok());
  EXPECT_EQ(url.href(), "sc:opaque");
}

TEST(UrlSetters, SetterInputWithTabsAndNewlines) {
  Url url = Url::parse("https://example.net/").value();
  url.setPathname("/a\tb\nc\r");
  url.setSearch("q=\t1");
  EXPECT_EQ(url.href(), "https://example.net/abc?q=1");
}

}  // namespace
}  // namespace dovra::url
