/*
 * Compiles a URL pattern into eight component matchers and runs URLs or component sets against
 * them. Creation turns a constructor string into an init, canonicalizes it, fills the gaps with
 * wildcards and compiles the parts in a fixed order that every index-based array here shares.
 * Matching brings each kind of input to eight string views in that order; test only reports
 * whether all of them match, while exec also collects the captured groups. Input that cannot be
 * parsed or canonicalized counts as no match, whereas a bad pattern is reported as an error by
 * create.
 */
#include "url/url_pattern.h"

#include <charconv>

#include "url/url_pattern_canonicalize.h"
#include "url/url_pattern_component.h"
#include "url/url_pattern_constructor.h"
#include "url/url_pattern_init.h"

namespace dovra::url {

using pattern::Component;

namespace {

// The order is a contract: create() appends components in it, and both componentsOf() functions
// and the outputs in execComponents() list their entries in it. New entries go before
// kComponentCount, which serves as the array size.
enum ComponentIndex : size_t {
  kProtocol,
  kUsername,
  kPassword,
  kHostname,
  kPort,
  kPathname,
  kSearch,
  kHash,
  kComponentCount,
};

// Whether a hostname pattern is a bracketed IPv6 address, possibly grouped or escaped.
bool isIpv6HostnamePattern(std::string_view hostname) {
  // Both the grouped and the escaped form need a second character, so this check keeps hostname[1]
  // in range.
  if (hostname.size() < 2) return false;
  if (hostname[0] == '[') return true;
  return (hostname[0] == '{' || hostname[0] == '\\') && hostname[1] == '[';
}

Result<UrlPatternInit> initFromConstructorString(std::string_view input,
                                                 std::optional<std::string_view> baseUrl) {
  auto init = pattern::parseConstructorString(input);
  if (!init) return init;
  // Without a base there is nothing to take a protocol from, so a string such as "/books/:id" is
  // refused here.
  if (!baseUrl && !init->protocol) {
    return fail("invalid URL pattern \"" + std::string(input) +
                "\": a relative pattern needs a base URL");
  }
  if (baseUrl) init->baseURL = std::string(*baseUrl);
  return init;
}

}  // namespace

// Held through a shared pointer to const, so copies of a pattern share a single compiled form.
struct UrlPattern::Compiled {
  std::vector<Component> components;  // in ComponentIndex order
};

std::optional<std::string_view> UrlPatternComponentResult::group(std::string_view name) const {
  for (const auto& [groupName, value] : groups) {
    if (groupName == name) {
      // A group that exists but took no part in the match gives nullopt, the same answer as an
      // unknown name; a group that matched empty text gives "".
      if (!value) return std::nullopt;
      return std::string_view(*value);
    }
  }
  return std::nullopt;
}

UrlPattern::UrlPattern(std::shared_ptr<const Compiled> compiled) : compiled_(std::move(compiled)) {}

Result<UrlPattern> UrlPattern::create(std::string_view input,
                                      std::optional<std::string_view> baseUrl,
                                      UrlPatternOptions options) {
  auto init = initFromConstructorString(input, baseUrl);
  if (!init) return fail(init.error());
  return create(*init, options);
}

Result<UrlPattern> UrlPattern::create(std::string_view input, UrlPatternOptions options) {
  return create(input, std::nullopt, options);
}

Result<UrlPattern> UrlPattern::create(const UrlPatternInit& init, UrlPatternOptions options) {
  auto processed = pattern::processInit(init, pattern::InitKind::Pattern, {});
  if (!processed) return fail(processed.error());
  UrlPatternInit& p = *processed;
  for (auto* member : {&p.protocol, &p.username, &p.password, &p.hostname, &p.port, &p.pathname,
                       &p.search, &p.hash}) {
    // Only absent members become wildcards; an empty string is a real pattern and is kept.
    if (!*member) *member = "*";
  }

  using pattern::PatternOptions;
  const PatternOptions defaults = pattern::defaultPatternOptions();
  PatternOptions caseOptions = defaults;
  // Ignoring case applies to pathname, search and hash only; the other components compile with
  // options that leave the caller's setting out.
  caseOptions.ignoreCase = options.ignoreCase;
  PatternOptions pathOptions = pattern::pathnamePatternOptions();
  pathOptions.ignoreCase = options.ignoreCase;

  auto compiled = std::make_shared<Compiled>();
  // Appends at the next index, so the calls below must follow ComponentIndex. Each later call is
  // guarded by the status, so the first failure stops the chain and its error is returned.
  const auto add = [&](const std::string& input, pattern::EncodingCallback encode,
                       const PatternOptions& componentOptions) -> Status {
    auto component = Component::compile(input, encode, componentOptions);
    if (!component) return fail(component.error());
    compiled->components.push_back(std::move(*component));
    return {};
  };
  Status status = add(*p.protocol, pattern::canonicalProtocol, defaults);
  if (status) status = add(*p.username, pattern::canonicalUsername, defaults);
  if (status) status = add(*p.password, pattern::canonicalPassword, defaults);
  if (status) {
    // A bracketed address needs another canonicalizer than a domain name, and the choice is made
    // from the pattern text before it is compiled.
    status = add(*p.hostname,
                 isIpv6HostnamePattern(*p.hostname) ? pattern::canonicalIpv6Hostname
                                                    : pattern::canonicalHostname,
                 pattern::hostnamePatternOptions());
  }
  if (status) status = add(*p.port, pattern::canonicalPort, defaults);
  if (status) {
    // A special scheme's default port written out is the same as no port: URLs never show
    // it. Both are compared in canonical form, so "80 " counts, and so does "\x02http".
    const auto port = defaultPort(compiled->components[kProtocol].patternString());
    if (port && compiled->components[kPort].patternString() == std::to_string(*port)) {
      // The port is the last component added, so removing it and adding an empty one keeps its
      // index: protocol "https" with port "443" ends up with the port pattern "".
      compiled->components.pop_back();
      status = add("", pattern::canonicalPort, defaults);
    }
  }
  if (status) {
    // Reads the compiled protocol, which therefore has to be in place before the pathname. A
    // protocol pattern that can match a special scheme gets path rules with segments; otherwise
    // the pathname is treated as opaque.
    if (pattern::matchesSpecialScheme(compiled->components[kProtocol])) {
      status = add(*p.pathname, pattern::canonicalPathname, pathOptions);
    } else {
      status = add(*p.pathname, pattern::canonicalOpaquePathname, caseOptions);
    }
  }
  if (status) status = add(*p.search, pattern::canonicalSearch, caseOptions);
  if (status) status = add(*p.hash, pattern::canonicalHash, caseOptions);
  if (!status) return fail(status.error());
  return UrlPattern(std::move(compiled));
}

bool UrlPattern::testComponents(const ComponentInputs& inputs, bool fromParsedUrl) const {
  const auto source =
      fromParsedUrl ? Component::InputSource::ParsedUrl : Component::InputSource::Any;
  const auto& components = compiled_->components;
  for (size_t i = 0; i < kComponentCount; ++i) {
    // Stops at the first component that does not match. The source tells the matcher whether the
    // values come from a parsed URL or from separately given components.
    if (!components[i].test(inputs[i], source)) return false;
  }
  return true;
}

std::optional<UrlPatternResult> UrlPattern::execComponents(
    const ComponentInputs& inputs, std::vector<UrlPatternInput> given) const {
  UrlPatternResult result;
  result.inputs = std::move(given);
  // Lets the loop address the named result members by index, so the pointers must stay in
  // ComponentIndex order.
  UrlPatternComponentResult* outputs[kComponentCount] = {
      &result.protocol, &result.username, &result.password, &result.hostname,
      &result.port,     &result.pathname, &result.search,   &result.hash};
  const auto& components = compiled_->components;
  for (size_t i = 0; i < kComponentCount; ++i) {
    auto groups = components[i].exec(inputs[i]);
    // A single mismatch discards the groups collected so far; no partial result gets out.
    if (!groups) return std::nullopt;
    UrlPatternComponentResult& output = *outputs[i];
    // Copied, because the views may point into a port buffer or a temporary that ends with the
    // caller.
    output.input = std::string(inputs[i]);
    const auto& names = components[i].groupNames();
    // Names and captured values are parallel lists, so position g in one belongs to position g in
    // the other.
    for (size_t g = 0; g < names.size(); ++g) output.groups.emplace_back(names[g], (*groups)[g]);
  }
  return result;
}

namespace {

// A URL's components as URL Pattern sees them; the port is written into `portBuffer`.
std::array<std::string_view, kComponentCount> componentsOf(const Url& url, char (&portBuffer)[8]) {
  // Stays empty when the URL has no port. A port has at most five digits, so eight characters are
  // enough; the returned view points into the caller's buffer, which must outlive it.
  std::string_view port;
  if (const auto number = url.portNumber()) {
    const auto end = std::to_chars(portBuffer, portBuffer + sizeof portBuffer, *number).ptr;
    port = std::string_view(portBuffer, static_cast<size_t>(end - portBuffer));
  }
  // An absent query or fragment is matched as "", the same as one that is present but empty.
  return {url.scheme(),
          url.username(),
          url.password(),
          url.hostname(),
          port,
          url.pathname(),
          url.query().value_or(std::string_view()),
          url.fragment().value_or(std::string_view())};
}

// The views borrow from `init`, which must stay alive while they are used; missing members read as
// "".
std::array<std::string_view, kComponentCount> componentsOf(const UrlPatternInit& init) {
  const auto view = [](const std::optional<std::string>& member) {
    return member ? std::string_view(*member) : std::string_view();
  };
  return {view(init.protocol), view(init.username), view(init.password), view(init.hostname),
          view(init.port),     view(init.pathname), view(init.search),   view(init.hash)};
}

// An input given component by component, canonicalized (nullopt when it cannot be).
std::optional<UrlPatternInit> processInput(const UrlPatternInit& input) {
  const std::string empty;
  // Missing parts of an input default to "" and not to "*", since here they are values to be
  // matched and not patterns.
  UrlPatternInit defaults{empty, empty, empty, empty, empty, empty, empty, empty, std::nullopt};
  auto processed = pattern::processInit(input, pattern::InitKind::Url, defaults);
  if (!processed) return std::nullopt;
  return std::move(*processed);
}

std::optional<Url> parseInput(std::string_view input, std::optional<std::string_view> baseUrl) {
  auto url = baseUrl ? Url::parse(input, *baseUrl) : Url::parse(input);
  if (!url) return std::nullopt;
  return std::move(*url);
}

}  // namespace

bool UrlPattern::test(const Url& url) const {
  char portBuffer[8];
  return testComponents(componentsOf(url, portBuffer), true);
}

bool UrlPattern::test(std::string_view input, std::optional<std::string_view> baseUrl) const {
  const auto url = parseInput(input, baseUrl);
  // A string that is not a valid URL simply does not match; the parse error is dropped.
  return url && test(*url);
}

bool UrlPattern::test(const UrlPatternInit& input) const {
  const auto processed = processInput(input);
  // Passes false because these values were canonicalized one by one and did not come from a URL
  // parse.
  return processed && testComponents(componentsOf(*processed), false);
}

std::optional<UrlPatternResult> UrlPattern::exec(const Url& url) const {
  char portBuffer[8];
  // The URL's serialization is recorded as the input, since no original string is available here.
  return execComponents(componentsOf(url, portBuffer), {url.href()});
}

std::optional<UrlPatternResult> UrlPattern::exec(std::string_view input,
                                                 std::optional<std::string_view> baseUrl) const {
  const auto url = parseInput(input, baseUrl);
  if (!url) return std::nullopt;
  // Keeps the strings as the caller gave them, not the parsed form, with the base second if there
  // is one.
  std::vector<UrlPatternInput> given{std::string(input)};
  if (baseUrl) given.emplace_back(std::string(*baseUrl));
  char portBuffer[8];
  return execComponents(componentsOf(*url, portBuffer), std::move(given));
}

std::optional<UrlPatternResult> UrlPattern::exec(const UrlPatternInit& input) const {
  const auto processed = processInput(input);
  if (!processed) return std::nullopt;
  // Records the init as given, while the matching uses its canonicalized copy.
  return execComponents(componentsOf(*processed), {input});
}

// This and the getters below return the compiled pattern text, which can differ from what was
// passed to create(): an absent member became "*" first, and a default port reads "". The
// reference lasts as long as some copy of the pattern holds the compiled form.
const std::string& UrlPattern::protocol() const {
  return compiled_->components[kProtocol].patternString();
}
const std::string& UrlPattern::username() const {
  return compiled_->components[kUsername].patternString();
}
const std::string& UrlPattern::password() const {
  return compiled_->components[kPassword].patternString();
}
const std::string& UrlPattern::hostname() const {
  return compiled_->components[kHostname].patternString();
}
const std::string& UrlPattern::port() const { return compiled_->components[kPort].patternString(); }
const std::string& UrlPattern::pathname() const {
  return compiled_->components[kPathname].patternString();
}
const std::string& UrlPattern::search() const {
  return compiled_->components[kSearch].patternString();
}
const std::string& UrlPattern::hash() const { return compiled_->components[kHash].patternString(); }

bool UrlPattern::hasRegExpGroups() const {
  for (const Component& component : compiled_->components) {
    // One component with a regular expression group is enough, so the search ends at the first.
    if (component.hasRegexpGroups()) return true;
  }
  return false;
}

}  // namespace dovra::url
