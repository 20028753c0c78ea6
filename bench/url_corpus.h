// The URL benchmark corpus, shared by the C++ benchmark: the web-platform-tests URL inputs
// that parse (read from tests/data/wpt) plus the typical URLs of
// bench/url_corpus.txt. bench/url_node_compare.js builds the same list for Node.
#pragma once

#include <fstream>
#include <nlohmann/json.hpp>
#include <optional>
#include <sstream>
#include <string>
#include <vector>

namespace dovra::bench {

struct UrlCase {
  std::string input;
  std::optional<std::string> base;
};

// JSON escapes of lone surrogates, which the JSON reader refuses, become U+FFFD (what the
// URL API makes of them too).
inline std::string replaceLoneSurrogates(const std::string& json) {
  auto surrogate = [&json](size_t i, unsigned low, unsigned high) {
    if (i + 6 > json.size() || json[i] != '\\' || json[i + 1] != 'u') return false;
    unsigned value = std::stoul(json.substr(i + 2, 4), nullptr, 16);
    return value >= low && value <= high;
  };
  std::string out;
  for (size_t i = 0; i < json.size(); ++i) {
    if (json[i] != '\\' || i + 1 >= json.size()) {
      out.push_back(json[i]);
    } else if (surrogate(i, 0xD800, 0xDBFF) && surrogate(i + 6, 0xDC00, 0xDFFF)) {
      out.append(json, i, 12);
      i += 11;
    } else if (surrogate(i, 0xD800, 0xDFFF)) {
      out.append("\\uFFFD");
      i += 5;
    } else {
      out.append(json, i, 2);
      i += 1;
    }
  }
  return out;
}

// WPT cases that are expected to parse, each with its base when it has one.
inline std::vector<UrlCase> loadWptCorpus(const std::string& wptDir) {
  std::ifstream file(wptDir + "/urltestdata.json");
  std::stringstream text;
  text << file.rdbuf();
  std::vector<UrlCase> cases;
  if (text.str().empty()) return cases;
  for (const auto& test : nlohmann::json::parse(replaceLoneSurrogates(text.str()))) {
    if (!test.is_object() || test.value("failure", false)) continue;
    UrlCase c{test["input"].get<std::string>(), std::nullopt};
    if (test["base"].is_string()) c.base = test["base"];
    cases.push_back(std::move(c));
  }
  return cases;
}

inline std::vector<UrlCase> loadTypicalCorpus(const std::string& path) {
  std::ifstream file(path);
  std::vector<UrlCase> cases;
  for (std::string line; std::getline(file, line);) {
    if (!line.empty()) cases.push_back({line, std::nullopt});
  }
  return cases;
}

}  // namespace dovra::bench
