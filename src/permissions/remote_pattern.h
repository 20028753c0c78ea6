// The URL pattern of a `remote` grant context: its source text and the compiled pattern.
#pragma once

#include <memory>
#include <string>
#include <string_view>

#include "url/url.h"

namespace dovra::url {
class UrlPattern;
}

namespace dovra {

class RemoteUrlPattern {
 public:
  // Compiles `source` by the URL Pattern constructor-string rules, then widens a search or
  // hash that is absent or empty, and a pathname that is absent, empty or "/", to "*": a
  // pattern of just a scheme and a host covers every page on that host. A source that does
  // not compile leaves a pattern that matches nothing.
  explicit RemoteUrlPattern(std::string source);

  const std::string& source() const { return source_; }
  bool compiled() const { return pattern_ != nullptr; }
  // False as well when the pattern cannot be evaluated against the URL.
  bool matches(const url::Url& pageUrl) const;

 private:
  std::string source_;
  std::shared_ptr<const url::UrlPattern> pattern_;
};

}  // namespace dovra
