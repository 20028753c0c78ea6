// libFuzzer target for the URL parser. Parses the input alone and against a base, applies
// one setter, and checks the standard's round-trip property: parsing a URL's href again
// gives the same href, and the record form writes back to the same URL.
#include <fuzzer/FuzzedDataProvider.h>

#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <string>

#include "url/url.h"

namespace {

using dovra::url::Url;

void check(bool condition, const char* what, const std::string& detail) {
  if (condition) return;
  std::fprintf(stderr, "invariant broken: %s: %s\n", what, detail.c_str());
  std::abort();
}

void checkRoundTrip(const Url& url, const char* context) {
  dovra::Result<Url> again = Url::parse(url.href());
  check(again.ok(), context, "href does not parse: " + url.href());
  check(again->href() == url.href(), context, url.href() + " became " + again->href());
  check(Url::fromRecord(url.record()).href() == url.href(), context,
        "record does not write back: " + url.href());
  // The getters must slice without running off the serialization.
  std::string rebuilt = url.protocol() + std::string(url.username()) + std::string(url.password()) +
                        url.host() + std::string(url.pathname()) + url.search() + url.hash();
  check(rebuilt.size() <= url.href().size() + 2, context, "getters larger than href");
}

// Setting the protocol to "file" can turn a host of "localhost" into the empty host on the
// next parse; that is how the standard defines it, so no round trip is asked there.
bool mayChangeOnReparse(int setter, const Url& before, const Url& after) {
  return setter == 0 && after.scheme() == "file" && before.scheme() != "file";
}

bool applySetter(Url& url, int setter, const std::string& value) {
  switch (setter) {
    case 0:
      return url.setProtocol(value);
    case 1:
      return url.setUsername(value);
    case 2:
      return url.setPassword(value);
    case 3:
      return url.setHost(value);
    case 4:
      return url.setHostname(value);
    case 5:
      return url.setPort(value);
    case 6:
      return url.setPathname(value);
    case 7:
      return url.setSearch(value);
    case 8:
      return url.setHash(value);
    default:
      return url.setHref(value).ok();
  }
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  FuzzedDataProvider provider(data, size);
  const int setter = provider.ConsumeIntegralInRange(0, 9);
  const std::string base = provider.ConsumeRandomLengthString(256);
  const std::string value = provider.ConsumeRandomLengthString(256);
  const std::string input = provider.ConsumeRemainingBytesAsString();

  dovra::Result<Url> alone = Url::parse(input);
  if (alone) checkRoundTrip(*alone, "parse without base");

  dovra::Result<Url> baseUrl = Url::parse(base);
  if (baseUrl) {
    dovra::Result<Url> relative = Url::parse(input, &baseUrl.value());
    if (relative) checkRoundTrip(*relative, "parse with base");
  }

  if (alone) {
    Url url = *alone;
    applySetter(url, setter, value);
    if (!mayChangeOnReparse(setter, *alone, url)) checkRoundTrip(url, "after a setter");
  }

  // The URL Pattern hooks run the parser from the middle states; they must not crash.
  (void)dovra::url::canonicalizeHostname(input, std::string_view(base));
  (void)dovra::url::canonicalizePort(input, std::string_view(base));
  (void)dovra::url::canonicalizePathname(input);
  (void)dovra::url::canonicalizeOpaquePathname(input);
  (void)dovra::url::canonicalizeSearch(input);
  (void)dovra::url::canonicalizeHash(input);
  (void)dovra::url::domainToAscii(input, setter % 2 == 0);
  return 0;
}
