// URL patterns (WHATWG URL Pattern): a pattern per URL component, written as
// "https://*.example.com/:section/*" or given component by component, tested against URLs.
//
// Construction errors are values; matching never fails (a URL that cannot be parsed, or
// input that cannot be canonicalized, simply does not match). A compiled pattern is
// immutable: copies share it, and any number of threads may match against it at once.
#pragma once

#include <array>
#include <cstdint>
#include <memory>
#include <optional>
#include <string>
#include <string_view>
#include <utility>
#include <variant>
#include <vector>

#include "support/result.h"
#include "url/url.h"

namespace dovra::url {

namespace pattern {
class Component;
}

// A pattern or an input given component by component. Absent members are wildcards in a
// pattern and empty in an input (or come from `baseURL` where it has them).
struct UrlPatternInit {
  std::optional<std::string> protocol;
  std::optional<std::string> username;
  std::optional<std::string> password;
  std::optional<std::string> hostname;
  std::optional<std::string> port;
  std::optional<std::string> pathname;
  std::optional<std::string> search;
  std::optional<std::string> hash;
  std::optional<std::string> baseURL;

  bool operator==(const UrlPatternInit&) const = default;
};

struct UrlPatternOptions {
  bool ignoreCase = false;  // for pathname, search and hash
};

// What one component of a matched URL was, and what its groups captured (in pattern order;
// a group that took no part in the match has no value).
struct UrlPatternComponentResult {
  std::string input;
  std::vector<std::pair<std::string, std::optional<std::string>>> groups;

  // The value of group `name`; nullopt when there is no such group or it captured nothing.
  std::optional<std::string_view> group(std::string_view name) const;
};

// An input as it was given to exec(): a URL text (and its base URL text) or an init.
using UrlPatternInput = std::variant<std::string, UrlPatternInit>;

struct UrlPatternResult {
  std::vector<UrlPatternInput> inputs;
  UrlPatternComponentResult protocol;
  UrlPatternComponentResult username;
  UrlPatternComponentResult password;
  UrlPatternComponentResult hostname;
  UrlPatternComponentResult port;
  UrlPatternComponentResult pathname;
  UrlPatternComponentResult search;
  UrlPatternComponentResult hash;
};

class UrlPattern {
 public:
  // From a constructor string such as "https://example.com/:id". Without `baseUrl` the
  // string must name a protocol; with it, the string may be relative ("/path", "?query").
  static Result<UrlPattern> create(std::string_view input,
                                   std::optional<std::string_view> baseUrl = std::nullopt,
                                   UrlPatternOptions options = {});
  static Result<UrlPattern> create(std::string_view input, UrlPatternOptions options);
  static Result<UrlPattern> create(const UrlPatternInit& init, UrlPatternOptions options = {});

  bool test(const Url& url) const;
  bool test(std::string_view input, std::optional<std::string_view> baseUrl = std::nullopt) const;
  bool test(const UrlPatternInit& input) const;

  std::optional<UrlPatternResult> exec(const Url& url) const;
  std::optional<UrlPatternResult> exec(
      std::string_view input, std::optional<std::string_view> baseUrl = std::nullopt) const;
  std::optional<UrlPatternResult> exec(const UrlPatternInit& input) const;

  // The normalized pattern string of each component.
  const std::string& protocol() const;
  const std::string& username() const;
  const std::string& password() const;
  const std::string& hostname() const;
  const std::string& port() const;
  const std::string& pathname() const;
  const std::string& search() const;
  const std::string& hash() const;

  // Whether any component uses a custom regular expression "(...)".
  bool hasRegExpGroups() const;

 private:
  struct Compiled;
  // The eight component inputs of a URL, in component order.
  using ComponentInputs = std::array<std::string_view, 8>;

  explicit UrlPattern(std::shared_ptr<const Compiled> compiled);

  bool testComponents(const ComponentInputs& inputs, bool fromParsedUrl) const;
  std::optional<UrlPatternResult> execComponents(const ComponentInputs& inputs,
                                                 std::vector<UrlPatternInput> given) const;

  std::shared_ptr<const Compiled> compiled_;
};

}  // namespace dovra::url
