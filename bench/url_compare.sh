#!/usr/bin/env bash
# Runs the C++ URL benchmark and Node's URL parser on the same corpus and prints
# nanoseconds per URL for both, and how many times faster ours is.
# Usage: bench/url_compare.sh [path/to/url_parse_bench]
set -euo pipefail
here="$(cd "$(dirname "$0")" && pwd)"
bench="${1:-$here/../build/url/bench/url_parse_bench}"
if [[ ! -x "$bench" ]]; then
  echo "url_parse_bench not found at $bench (build it with -DDOVRA_BUILD_BENCH=ON)" >&2
  exit 1
fi
ours="$("$bench" --benchmark_filter='BM_UrlParse' --benchmark_min_time=2 --benchmark_format=json 2>/dev/null)"
theirs="$(node "$here/url_node_compare.js")"
OURS="$ours" THEIRS="$theirs" node -e '
  const ours = JSON.parse(process.env.OURS).benchmarks;
  const node = JSON.parse(process.env.THEIRS);
  const name = { mixed: "BM_UrlParseMixed", wpt: "BM_UrlParseWpt", typical: "BM_UrlParseTypical" };
  console.log(`corpus    urls   dovra ns/URL   node ${node.node} ns/URL   node/dovra`);
  for (const key of ["mixed", "wpt", "typical"]) {
    const mine = ours.find((b) => b.name === name[key]);
    const a = mine.per_url_ns, b = node[key].per_url_ns;
    console.log(`${key.padEnd(8)} ${String(node[key].urls).padStart(5)}   ${a.toFixed(1).padStart(12)}   ${b.toFixed(1).padStart(19)}   ${(b / a).toFixed(2).padStart(10)}`);
  }
'
