// URL parsing speed on a mixed corpus: the WPT URL inputs plus typical application URLs
// (the hosted app, deep links, sign-in URLs). "per_url_ns" is the figure to compare with
// bench/url_node_compare.js (bench/url_compare.sh runs both).
#include <benchmark/benchmark.h>

#include <string>
#include <vector>

#include "url/url.h"
#include "url_corpus.h"

namespace {

using dovra::bench::UrlCase;
using dovra::url::Url;

const std::vector<UrlCase>& wptCorpus() {
  static const std::vector<UrlCase> corpus = dovra::bench::loadWptCorpus(DOVRA_WPT_DIR);
  return corpus;
}

const std::vector<UrlCase>& typicalCorpus() {
  static const std::vector<UrlCase> corpus =
      dovra::bench::loadTypicalCorpus(std::string(DOVRA_BENCH_DIR) + "/url_corpus.txt");
  return corpus;
}

std::vector<UrlCase> mixedCorpus() {
  std::vector<UrlCase> all = wptCorpus();
  all.insert(all.end(), typicalCorpus().begin(), typicalCorpus().end());
  return all;
}

// Parses every case once per iteration; a base is parsed on each call as well, which is
// what `new URL(input, base)` does in Node.
void parseCorpus(benchmark::State& state, const std::vector<UrlCase>& corpus) {
  if (corpus.empty()) {
    state.SkipWithError("empty corpus (is DOVRA_WPT_DIR right?)");
    return;
  }
  size_t failures = 0;
  for (auto _ : state) {
    size_t bytes = 0;
    for (const UrlCase& c : corpus) {
      dovra::Result<Url> url =
          c.base ? Url::parse(c.input, std::string_view(*c.base)) : Url::parse(c.input);
      if (url) {
        bytes += url->href().size();
      } else {
        ++failures;
      }
    }
    benchmark::DoNotOptimize(bytes);
  }
  state.SetItemsProcessed(static_cast<int64_t>(state.iterations() * corpus.size()));
  state.counters["urls"] = static_cast<double>(corpus.size());
  state.counters["per_url_ns"] =
      benchmark::Counter(static_cast<double>(state.iterations() * corpus.size()) / 1e9,
                         benchmark::Counter::kIsRate | benchmark::Counter::kInvert);
  if (failures != 0) state.SkipWithError("a corpus URL failed to parse");
}

void BM_UrlParseMixed(benchmark::State& state) {
  static const std::vector<UrlCase> corpus = mixedCorpus();
  parseCorpus(state, corpus);
}
BENCHMARK(BM_UrlParseMixed);

void BM_UrlParseWpt(benchmark::State& state) { parseCorpus(state, wptCorpus()); }
BENCHMARK(BM_UrlParseWpt);

void BM_UrlParseTypical(benchmark::State& state) { parseCorpus(state, typicalCorpus()); }
BENCHMARK(BM_UrlParseTypical);

// Reading components back is slicing the stored href.
void BM_UrlGetters(benchmark::State& state) {
  std::vector<Url> urls;
  for (const UrlCase& c : typicalCorpus()) urls.push_back(Url::parse(c.input).value());
  for (auto _ : state) {
    size_t total = 0;
    for (const Url& url : urls) {
      total += url.href().size() + url.hostname().size() + url.pathname().size() +
               url.search().size() + url.hash().size();
    }
    benchmark::DoNotOptimize(total);
  }
  state.SetItemsProcessed(static_cast<int64_t>(state.iterations() * urls.size()));
}
BENCHMARK(BM_UrlGetters);

}  // namespace

BENCHMARK_MAIN();
