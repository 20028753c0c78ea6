// The web-platform-tests URL data, read from tests/data/wpt: every case must
// pass. Each failing case is reported with its input.
#include <gtest/gtest.h>

#include <fstream>
#include <nlohmann/json.hpp>
#include <sstream>
#include <string>

#include "url/url.h"

namespace dovra::url {
namespace {

bool isSurrogateEscape(const std::string& text, size_t i, unsigned low, unsigned high) {
  if (i + 6 > text.size() || text[i] != '\\' || text[i + 1] != 'u') return false;
  unsigned value = std::stoul(text.substr(i + 2, 4), nullptr, 16);
  return value >= low && value <= high;
}

// The data holds lone surrogates ("\uD800"), which a JavaScript string can carry and the
// URL API turns into U+FFFD when it converts the string to Unicode. The JSON reader rejects
// them, so they are swapped for "\uFFFD" first: the same input the parser would get.
std::string replaceLoneSurrogates(const std::string& json) {
  std::string out;
  out.reserve(json.size());
  for (size_t i = 0; i < json.size(); ++i) {
    if (json[i] != '\\' || i + 1 >= json.size()) {
      out.push_back(json[i]);
      continue;
    }
    if (isSurrogateEscape(json, i, 0xD800, 0xDBFF) &&
        isSurrogateEscape(json, i + 6, 0xDC00, 0xDFFF)) {
      out.append(json, i, 12);
      i += 11;
    } else if (isSurrogateEscape(json, i, 0xD800, 0xDFFF)) {
      out.append("\\uFFFD");
      i += 5;
    } else {
      out.append(json, i, 2);  // any other escape, including "\\"
      i += 1;
    }
  }
  return out;
}

nlohmann::json loadWpt(const std::string& name) {
  std::ifstream file(std::string(DOVRA_WPT_DIR) + "/" + name);
  if (!file) {
    ADD_FAILURE() << "cannot open " << name << " under " << DOVRA_WPT_DIR;
    return nlohmann::json::array();
  }
  std::stringstream text;
  text << file.rdbuf();
  return nlohmann::json::parse(replaceLoneSurrogates(text.str()));
}

// Compares one getter, collecting a readable mismatch.
void expectField(std::string& mismatches, const nlohmann::json& expected, const char* name,
                 std::string_view actual) {
  if (!expected.contains(name)) return;
  const std::string want = expected[name].get<std::string>();
  if (want != actual) {
    mismatches += std::string("\n  ") + name + ": expected \"" + want + "\", got \"" +
                  std::string(actual) + "\"";
  }
}

TEST(UrlWpt, UrlTestData) {
  nlohmann::json cases = loadWpt("urltestdata.json");
  int total = 0, passed = 0;
  for (const auto& test : cases) {
    if (!test.is_object()) continue;  // comment strings
    ++total;
    const std::string input = test["input"].get<std::string>();
    Result<Url> url = test["base"].is_null() ? Url::parse(input)
                                             : Url::parse(input, test["base"].get<std::string>());
    const std::string label = "input \"" + input + "\" base " + test["base"].dump();
    if (test.value("failure", false)) {
      if (url) {
        ADD_FAILURE() << label << ": expected failure, got " << url->href();
      } else {
        ++passed;
      }
      continue;
    }
    if (!url) {
      ADD_FAILURE() << label << ": unexpected failure (" << url.error() << ")";
      continue;
    }
    std::string mismatches;
    expectField(mismatches, test, "href", url->href());
    expectField(mismatches, test, "origin", url->origin());
    expectField(mismatches, test, "protocol", url->protocol());
    expectField(mismatches, test, "username", url->username());
    expectField(mismatches, test, "password", url->password());
    expectField(mismatches, test, "host", url->host());
    expectField(mismatches, test, "hostname", url->hostname());
    expectField(mismatches, test, "port", url->port());
    expectField(mismatches, test, "pathname", url->pathname());
    expectField(mismatches, test, "search", url->search());
    expectField(mismatches, test, "hash", url->hash());
    // Parsing the serialization again must give the same URL.
    Result<Url> reparsed = Url::parse(url->href());
    if (!reparsed || reparsed->href() != url->href()) {
      mismatches += "\n  href does not survive a second parse";
    }
    if (mismatches.empty()) {
      ++passed;
    } else {
      ADD_FAILURE() << label << ":" << mismatches;
    }
  }
  std::cout << "urltestdata.json: " << passed << " of " << total << " cases passed\n";
  EXPECT_EQ(passed, total);
  EXPECT_GT(total, 500);
}

TEST(UrlWpt, ToAscii) {
  nlohmann::json cases = loadWpt("toascii.json");
  int total = 0, passed = 0;
  for (const auto& test : cases) {
    if (!test.is_object()) continue;
    ++total;
    const std::string input = test["input"].get<std::string>();
    const bool fails = test["output"].is_null();
    const std::string output = fails ? std::string() : test["output"].get<std::string>();
    std::string mismatches;

    Result<Url> url = Url::parse("https://" + input + "/x");
    if (fails && url) mismatches += "\n  parse: expected failure, got " + url->href();
    if (!fails && !url) mismatches += "\n  parse: unexpected failure";
    if (!fails && url) {
      if (url->host() != output || url->hostname() != output || url->pathname() != "/x" ||
          url->href() != "https://" + output + "/x") {
        mismatches += "\n  parse: got " + url->href();
      }
    }
    // The setters leave the host alone when the value is not a valid host.
    const std::string expectedHost = fails ? "x" : output;
    Url viaHost = Url::parse("https://x/x").value();
    viaHost.setHost(input);
    if (viaHost.host() != expectedHost) mismatches += "\n  host setter: got " + viaHost.host();
    Url viaHostname = Url::parse("https://x/x").value();
    viaHostname.setHostname(input);
    if (viaHostname.hostname() != expectedHost) {
      mismatches += "\n  hostname setter: got " + std::string(viaHostname.hostname());
    }
    if (mismatches.empty()) {
      ++passed;
    } else {
      ADD_FAILURE() << "input \"" << input << "\":" << mismatches;
    }
  }
  std::cout << "toascii.json: " << passed << " of " << total << " cases passed\n";
  EXPECT_EQ(passed, total);
  EXPECT_GT(total, 30);
}

// Only the UTF-8 expectations apply: the other encodings are legacy form encodings.
TEST(UrlWpt, PercentEncoding) {
  nlohmann::json cases = loadWpt("percent-encoding.json");
  int total = 0, passed = 0;
  for (const auto& test : cases) {
    if (!test.is_object() || !test["output"].contains("utf-8")) continue;
    ++total;
    const std::string input = test["input"].get<std::string>();
    const std::string output = test["output"]["utf-8"].get<std::string>();
    Result<Url> url = Url::parse("https://doesnotmatter.invalid/?" + input + "#" + input);
    if (!url) {
      ADD_FAILURE() << "input \"" << input << "\": unexpected failure";
    } else if (url->search() != "?" + output || url->hash() != "#" + output) {
      ADD_FAILURE() << "input \"" << input << "\": search " << url->search() << ", hash "
                    << url->hash() << ", expected " << output;
    } else {
      ++passed;
    }
  }
  std::cout << "percent-encoding.json: " << passed << " of " << total << " cases passed\n";
  EXPECT_EQ(passed, total);
  EXPECT_GT(total, 5);
}

}  // namespace
}  // namespace dovra::url
