// Times Node's built-in WHATWG URL parser (`new URL`) on the corpus that url_parse_bench
// uses: the WPT URL inputs that parse, plus bench/url_corpus.txt. Prints one JSON object
// with nanoseconds per URL for each corpus. Run through bench/url_compare.sh.
'use strict';
const fs = require('fs');
const path = require('path');

const wptDir = path.join(__dirname, '..', 'tests', 'data', 'wpt');
const minSeconds = Number(process.env.URL_BENCH_SECONDS || 2);

function wptCorpus() {
  const data = JSON.parse(fs.readFileSync(path.join(wptDir, 'urltestdata.json'), 'utf8'));
  return data
    .filter((t) => typeof t === 'object' && !t.failure)
    .map((t) => ({ input: t.input, base: t.base === null ? undefined : t.base }));
}

function typicalCorpus() {
  return fs.readFileSync(path.join(__dirname, 'url_corpus.txt'), 'utf8')
    .split('\n')
    .filter((line) => line.length > 0)
    .map((input) => ({ input, base: undefined }));
}

function parseAll(corpus) {
  let bytes = 0;
  for (const c of corpus) {
    const url = c.base === undefined ? new URL(c.input) : new URL(c.input, c.base);
    bytes += url.href.length;
  }
  return bytes;
}

// CPU time of the process in nanoseconds: on a busy machine wall time would mostly measure
// the other processes (the C++ benchmark reports CPU time as well).
function cpuNow() {
  const usage = process.cpuUsage();
  return (usage.user + usage.system) * 1000;
}

// Whole passes over the corpus until minSeconds of CPU time have gone by, after a warm-up.
function nsPerUrl(corpus) {
  let sink = 0;
  const warmUntil = cpuNow() + 300e6;
  while (cpuNow() < warmUntil) sink += parseAll(corpus);
  let passes = 0;
  const start = cpuNow();
  const stopAt = start + minSeconds * 1e9;
  let now = start;
  while (now < stopAt) {
    sink += parseAll(corpus);
    passes++;
    now = cpuNow();
  }
  if (sink === 0) throw new Error('nothing parsed');
  return (now - start) / (passes * corpus.length);
}

const wpt = wptCorpus();
const typical = typicalCorpus();
const result = {
  node: process.version,
  mixed: { urls: wpt.length + typical.length, per_url_ns: nsPerUrl(wpt.concat(typical)) },
  wpt: { urls: wpt.length, per_url_ns: nsPerUrl(wpt) },
  typical: { urls: typical.length, per_url_ns: nsPerUrl(typical) },
};
console.log(JSON.stringify(result));
