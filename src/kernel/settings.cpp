/*
 * Parses semantic versions, resolves window URLs, and assembles the settings record from build
 * constants and literals. The version parser cuts the text from the right, handing the two
 * suffixes to the identifier check and the three numbers to the number check. The settings builder
 * runs that parser on the product version, then parses the two URLs, and returns at the first
 * failure with a prefix naming the value at fault. Nothing here keeps state between calls.
 */
#include "kernel/settings.h"

#include <charconv>

#include "build_config.h"

namespace dovra {
namespace {

bool isIdentifierChar(char c) {
  return (c >= '0' && c <= '9') || (c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z') || c == '-';
}
bool allDigits(std::string_view text) {
  return !text.empty() && text.find_first_not_of("0123456789") == std::string_view::npos;
}

// A numeric identifier: "0", or digits without a leading zero, within 64 bits.
Result<uint64_t> parseNumber(std::string_view text, std::string_view what) {
  // Empty text is refused here too, so past this check from_chars can fail only by overflow.
  if (!allDigits(text))
    return fail("invalid " + std::string(what) + " \"" + std::string(text) + "\"");
  if (text.size() > 1 && text[0] == '0')
    return fail(std::string(what) + " has a leading zero: \"" + std::string(text) + "\"");
  uint64_t value = 0;
  // 18446744073709551615 still fits; one more makes from_chars report out of range, and the number
  // is refused rather than wrapped.
  auto [end, ec] = std::from_chars(text.data(), text.data() + text.size(), value);
  if (ec != std::errc() || end != text.data() + text.size())
    return fail(std::string(what) + " is too large: \"" + std::string(text) + "\"");
  return value;
}

// Dot-separated, non-empty identifiers of [0-9A-Za-z-]; numeric ones without leading zeros
// when `numericStrict` (pre-release identifiers).
Status checkIdentifiers(std::string_view text, std::string_view what, bool numericStrict) {
  size_t start = 0;
  // One round per identifier. After a trailing dot, start equals the text's length, which substr
  // accepts and answers with an empty part, so "rc." fails just as "" and "a..b" do.
  for (;;) {
    size_t dot = text.find('.', start);
    auto part =
        text.substr(start, dot == std::string_view::npos ? std::string_view::npos : dot - start);
    if (part.empty()) return fail("empty " + std::string(what) + " identifier");
    for (char c : part)
      if (!isIdentifierChar(c))
        return fail("invalid character in " + std::string(what) + " \"" + std::string(text) + "\"");
    // With the strict flag "rc.01" fails, while "rc.0" and "rc.01a" pass, the last because it
    // isn't all digits.
    if (numericStrict && allDigits(part) && part.size() > 1 && part[0] == '0')
      return fail(std::string(what) + " identifier has a leading zero: \"" + std::string(part) +
                  "\"");
    if (dot == std::string_view::npos) return {};
    start = dot + 1;
  }
}

}  // namespace

// Parsing refuses empty suffixes and leading zeros, so for a parsed version this gives back
// exactly the text that was read.
std::string SemanticVersion::text() const {
  std::string out =
      std::to_string(major) + "." + std::to_string(minor) + "." + std::to_string(patch);
  if (!preRelease.empty()) out += "-" + preRelease;
  if (!build.empty()) out += "+" + build;
  return out;
}

Result<SemanticVersion> parseSemanticVersion(std::string_view text) {
  SemanticVersion version;
  std::string_view rest = text;
  // The plus is cut off before the hyphen is looked for, because build metadata may itself hold
  // hyphens: "1.0.0+a-b" has build "a-b" and no pre-release.
  if (auto plus = rest.find('+'); plus != std::string_view::npos) {
    version.build = std::string(rest.substr(plus + 1));
    if (auto ok = checkIdentifiers(version.build, "build metadata", false); !ok)
      return fail(ok.error());
    rest = rest.substr(0, plus);
  }
  // The first hyphen ends the numbers and later ones belong to the pre-release: "1.2.3-x-y" gives
  // "x-y".
  if (auto dash = rest.find('-'); dash != std::string_view::npos) {
    version.preRelease = std::string(rest.substr(dash + 1));
    if (auto ok = checkIdentifiers(version.preRelease, "pre-release", true); !ok)
      return fail(ok.error());
    rest = rest.substr(0, dash);
  }
  uint64_t* fields[] = {&version.major, &version.minor, &version.patch};
  const char* names[] = {"major version", "minor version", "patch version"};
  for (int i = 0; i < 3; ++i) {
    auto dot = rest.find('.');
    if ((i < 2) == (dot == std::string_view::npos))
      return fail("expected major.minor.patch, got \"" + std::string(text) + "\"");
    auto number = parseNumber(rest.substr(0, dot), names[i]);
    if (!number) return fail(number.error());
    *fields[i] = *number;
    rest = i < 2 ? rest.substr(dot + 1) : std::string_view();
  }
  return version;
}

Result<url::Url> resolveWindowUrl(std::string_view windowUrl, const url::Url& frontEndUrl) {
  // Only this exact text is special; "index.html?x" goes through the resolver. Returning the
  // front-end URL unchanged keeps its own path, where resolving would put index.html in place of
  // the last segment.
  if (windowUrl == "index.html") return frontEndUrl;
  auto resolved = url::Url::parse(windowUrl, &frontEndUrl);
  if (!resolved)
    return fail("invalid window URL \"" + std::string(windowUrl) + "\": " + resolved.error());
  return resolved;
}

Result<ShellSettings> buildShellSettings() {
  ShellSettings settings;

  auto version = parseSemanticVersion(build::kProductVersion);
  if (!version) return fail("invalid product version: " + version.error());
  settings.product = ProductInfo{
      .name = build::kProductName,
      .version = *version,
      .versionText = build::kProductVersion,
      .description = build::kProductDescription,
      .packageName = "app",
      .authors = "dovra",
  };
  settings.identifier = build::kIdentifier;

  auto developmentUrl = url::Url::parse("http://localhost:5173/");
  if (!developmentUrl) return fail("invalid development URL: " + developmentUrl.error());
  settings.developmentUrl = *developmentUrl;
  auto frontEndUrl = url::Url::parse(build::kFrontEndUrl);
  if (!frontEndUrl) return fail("invalid front-end URL: " + frontEndUrl.error());
  settings.frontEndUrl = *frontEndUrl;

  WindowSettings window;  // every value not set here is the shell's default
  window.title = "dovra";
  window.width = 1400;
  window.height = 900;
  window.minWidth = 1024;
  window.minHeight = 700;
  settings.windows = {window};

  settings.security = SecuritySettings{};
  settings.bundleIcons = {"icons/32x32.png", "icons/128x128.png", "icons/128x128@2x.png",
                          "icons/icon.icns", "icons/icon.ico"};
  settings.deepLinkSchemes = {"dovra"};
  settings.globalApiObject = false;
  settings.privateWindowApi = false;
  settings.menuBarIcon = std::nullopt;
  // Takes a copy of the schemes, so they must be set before this. The nested pairs become JSON
  // objects, with the list found under deep-link, desktop, schemes.
  settings.serviceSections = {
      {"deep-link", {{"desktop", {{"schemes", settings.deepLinkSchemes}}}}},
  };
  return settings;
}

platform::AppIdentity appIdentity(const ShellSettings& settings) {
  return {settings.product.name, settings.product.versionText, settings.identifier};
}

}  // namespace dovra
