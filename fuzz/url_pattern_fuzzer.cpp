// Fuzzes URL pattern construction (constructor strings and component inits) and matching
// against URL texts, parsed URLs and inits.
//
// Input: one flag byte, then "pattern \n input [\n base]". In init mode the pattern and the
// input are split into components at '\x01'.
//
// Besides the sanitizers it checks that test() and exec() agree, that a parsed URL matches
// like its text, and that a pattern rebuilt from its own component strings is the same
// (normalization is stable).
#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <string>
#include <string_view>
#include <vector>

#include "url/url.h"
#include "url/url_pattern.h"

namespace {

using dovra::url::Url;
using dovra::url::UrlPattern;
using dovra::url::UrlPatternInit;
using dovra::url::UrlPatternOptions;

std::vector<std::string_view> split(std::string_view text, char separator, size_t limit) {
  std::vector<std::string_view> pieces;
  while (pieces.size() + 1 < limit) {
    const size_t at = text.find(separator);
    if (at == std::string_view::npos) break;
    pieces.push_back(text.substr(0, at));
    text.remove_prefix(at + 1);
  }
  pieces.push_back(text);
  return pieces;
}

UrlPatternInit initFrom(std::string_view text) {
  const auto pieces = split(text, '\x01', 9);
  UrlPatternInit init;
  std::optional<std::string>* members[] = {&init.protocol, &init.username, &init.password,
                                           &init.hostname, &init.port,     &init.pathname,
                                           &init.search,   &init.hash,     &init.baseURL};
  for (size_t i = 0; i < pieces.size(); ++i) {
    // An empty piece leaves the member absent, so that absence is reachable too.
    if (!pieces[i].empty()) *members[i] = std::string(pieces[i]);
  }
  return init;
}

void check(bool condition, const char* what) {
  if (!condition) {
    __builtin_trap();  // a broken invariant, reported like a crash
  }
  (void)what;
}

// An init drops one ":" after the protocol and one "?" or "#" before the search or hash, so
// the rebuilt init adds them for the component strings to come through unchanged.
void checkRebuild(const UrlPattern& pattern, UrlPatternOptions options) {
  UrlPatternInit init;
  init.protocol = pattern.protocol() + ":";
  init.username = pattern.username();
  init.password = pattern.password();
  init.hostname = pattern.hostname();
  init.port = pattern.port();
  init.pathname = pattern.pathname();
  init.search = "?" + pattern.search();
  init.hash = "#" + pattern.hash();
  auto rebuilt = UrlPattern::create(init, options);
  check(rebuilt.ok(), "a pattern rebuilt from its component strings compiles");
  if (!rebuilt.ok()) return;
  check(rebuilt->protocol() == pattern.protocol() && rebuilt->hostname() == pattern.hostname() &&
            rebuilt->port() == pattern.port() && rebuilt->pathname() == pattern.pathname() &&
            rebuilt->search() == pattern.search() && rebuilt->hash() == pattern.hash() &&
            rebuilt->username() == pattern.username() && rebuilt->password() == pattern.password(),
        "component strings are stable");
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  if (size < 1 || size > 4096) return 0;
  const uint8_t flags = data[0];
  const std::string_view text(reinterpret_cast<const char*>(data + 1), size - 1);
  const auto parts = split(text, '\n', 3);
  const std::string_view patternText = parts[0];
  const std::string_view inputText = parts.size() > 1 ? parts[1] : std::string_view();
  const std::optional<std::string_view> base =
      parts.size() > 2 ? std::optional(parts[2]) : std::nullopt;
  const UrlPatternOptions options{(flags & 1) != 0};
  const bool initMode = (flags & 2) != 0;

  auto pattern = initMode
                     ? UrlPattern::create(initFrom(patternText), options)
                     : UrlPattern::create(patternText, (flags & 4) ? base : std::nullopt, options);
  if (!pattern.ok()) return 0;
  (void)pattern->hasRegExpGroups();
  checkRebuild(*pattern, options);

  if (initMode) {
    const UrlPatternInit input = initFrom(inputText);
    check(pattern->test(input) == pattern->exec(input).has_value(), "test and exec agree");
  } else {
    const bool matched = pattern->test(inputText, base);
    check(matched == pattern->exec(inputText, base).has_value(), "test and exec agree");
    auto url = base ? Url::parse(inputText, *base) : Url::parse(inputText);
    if (url.ok()) {
      check(pattern->test(*url) == matched, "a parsed URL matches like its text");
      check(pattern->exec(*url).has_value() == matched, "exec on a parsed URL agrees");
    }
  }
  return 0;
}
