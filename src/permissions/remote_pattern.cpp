/*
 * Compiles the source text of a remote pattern once, at construction, and tests page URLs against
 * the result. Failure at either compile step gives a null pattern, which `matches` treats as no
 * match, so a malformed source grants nothing.
 */
#include "permissions/remote_pattern.h"

#include "url/url_pattern.h"
#include "url/url_pattern_constructor.h"

namespace dovra {
namespace {

// Absent and empty search/hash, and absent, empty or "/" pathname, become wildcards.
void widen(url::UrlPatternInit& init) {
  auto isEmpty = [](const std::optional<std::string>& part) { return !part || part->empty(); };
  if (isEmpty(init.search)) init.search = "*";
  if (isEmpty(init.hash)) init.hash = "*";
  // `isEmpty` must come first: it keeps an absent pathname from being dereferenced.
  if (isEmpty(init.pathname) || *init.pathname == "/") init.pathname = "*";
}

std::shared_ptr<const url::UrlPattern> compile(std::string_view source) {
  auto init = url::pattern::parseConstructorString(source);
  if (!init) return nullptr;
  widen(*init);
  auto pattern = url::UrlPattern::create(*init);
  if (!pattern) return nullptr;
  return std::make_shared<const url::UrlPattern>(std::move(pattern).value());
}

}  // namespace

// `source_` is declared before `pattern_` and so is initialised first; `compile` depends on that
// order.
RemoteUrlPattern::RemoteUrlPattern(std::string source)
    : source_(std::move(source)), pattern_(compile(source_)) {}

bool RemoteUrlPattern::matches(const url::Url& pageUrl) const {
  return pattern_ && pattern_->test(pageUrl);
}

}  // namespace dovra
