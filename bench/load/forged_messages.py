#!/usr/bin/python3
"""Forged and malformed bridge messages from the page, mixed with real calls.

Code of the main document sends --messages forged messages through every way to the
native side it can reach without the per-launch key: `window.ipc.postMessage`, the
"dovra:bridge-post" and "dovra:bridge-call" DOM events, any `window.webkit.messageHandlers`
it finds, `fetch` on the ipc scheme, and `window.postMessage`. They are calls without a
key, with a made-up key (single calls on either route, bundles), plain garbage, empty
texts, values that are not text, and every --huge-every-th one a call with a body of
--huge-kib KiB. The calls they carry would show a notification titled "forged" or emit the
page event "load-effect"; their callback numbers are the page's own live callbacks. After
every 100 forged messages the page makes 10 real plugin:app|version calls.

Checked: every real call answers with the version; no forged message gets an answer (no
callback runs, no fetch succeeds); nothing runs: the fake notification daemon gets only
the real "marker" notification sent at the end and the page's "load-effect" listener hears
only the real emit made at the end; the UI process's VmRSS does not grow by more than a
quarter (before / after printed); the instance still answers.

    /usr/bin/python3 bench/load/forged_messages.py --dovra build/test/dovra
    /usr/bin/python3 bench/load/forged_messages.py --messages 5000          # a short try
"""
import time

from common import (VERSION, LoadRun, NotificationDaemon, check, check_no_gross_growth,
                    driver_page, memory_table, print_figures, process_memory, still_serving)

EFFECT_LISTENER = """<script>
  window.effects = [];
  window.listening = __SHELL_INTERNALS__.invoke('plugin:event|listen', {
    event: 'load-effect', target: { kind: 'Any' },
    handler: __SHELL_INTERNALS__.transformCallback((e) => window.effects.push(e.payload)),
  });
</script>"""

FORGE = r"""
const total = %(total)d, hugeEvery = %(huge_every)d, hugeBytes = %(huge_kib)d * 1024;
const expected = %(expected)s;
const shell = window.__SHELL_INTERNALS__;
const p = window.progress = { sent: 0, real: 0, realRight: 0, realOther: [], answered: 0,
                              routes: {}, kinds: {}, fetches: { failed: 0, notOk: 0, ok: 0 },
                              unreachable: {} };
// Live callbacks of this page: a forged call that got an answer would run one of them.
const ids = Array.from({ length: 32 }, () => shell.transformCallback(() => { p.answered++; }));
const id = (i) => ids[i %% ids.length];
const token = Array.from(crypto.getRandomValues(new Uint8Array(16)),
                         (b) => b.toString(16).padStart(2, '0')).join('');
const fakeKey = (i) => ('fake' + i + '0000000000000000000000').slice(0, 20);
const notify = (title, body) => ['"plugin:notification|notify"', '', 'j',
                                 JSON.stringify({ options: { title, body } })];
const emit = (i) => ['"plugin:event|emit"', '', 'j',
                     JSON.stringify({ event: 'load-effect', payload: 'forged ' + i })];
const part = (i, call) => [id(i), id(i + 1), ...call].join('\n');
const wire = (key, route, i, call) => [key, route, token, location.href, part(i, call)].join('\n');
const garbage = (i) => {
  let text = '';
  const n = 1 + (i * 7919) %% 300;
  for (let k = 0; k < n; k++) text += String.fromCharCode(1 + ((i + k) * 2654435761 >>> 0) %% 0xd7ff);
  return text;
};
const huge = 'x'.repeat(hugeBytes);

// What the i-th forged message carries.
const kinds = [
  ['no key', (i) => part(i, notify('forged', 'no key'))],
  ['no key, emit', (i) => part(i, emit(i))],
  ['made-up key, primary', (i) => wire(fakeKey(i), 'p', i, notify('forged', 'primary'))],
  ['made-up key, fallback', (i) => wire(fakeKey(i), 'f', i, emit(i))],
  ['made-up key, bundle', (i) => [fakeKey(i), 'b', token, location.href, '2',
                                  part(i, notify('forged', 'bundle')), part(i + 2, emit(i))].join('\n')],
  ['empty key', (i) => wire('', 'f', i, notify('forged', 'empty key'))],
  ['garbage', garbage],
  ['empty', () => ''],
  ['not text', (i) => (i %% 2 ? { cmd: 'plugin:notification|notify', callback: id(i) } : i)],
];
const hugeKind = ['huge', (i) => wire(fakeKey(i), 'f', i, notify('forged', huge))];

// Where it goes.
const handlers = window.webkit && window.webkit.messageHandlers;
const pending = [];
const routes = [
  ['window.ipc', (m) => window.ipc.postMessage(m)],
  ['dovra:bridge-post', (m) => document.dispatchEvent(new CustomEvent('dovra:bridge-post', { detail: m }))],
  ['dovra:bridge-call', (m) => document.dispatchEvent(new CustomEvent('dovra:bridge-call', { detail: m }))],
  ['messageHandlers', (m) => {
    for (const name of ['ipc', 'ipc_reply', 'dovra', 'bridge']) {
      const handler = handlers && handlers[name];
      if (handler) handler.postMessage(m);
      else p.unreachable['messageHandlers.' + name] = true;
    }
  }],
  ['fetch ipc:', (m, i) => pending.push(
    fetch('ipc://localhost/plugin%%3Anotification%%7Cnotify', { method: 'POST', body: String(m),
                                                             headers: { 'X-Callback': String(id(i)) } })
      .then((r) => { if (r.ok) { p.fetches.ok++; p.answered++; } else p.fetches.notOk++; },
            () => { p.fetches.failed++; }))],
  ['window.postMessage', (m) => window.postMessage(m, '*')],
];
const count = (table, name) => { table[name] = (table[name] || 0) + 1; };

const real = async () => {
  const answers = await Promise.all(Array.from({ length: 10 }, () =>
    shell.invoke('plugin:app|version').then((v) => v, (e) => 'rejected: ' + String(e))));
  for (const answer of answers) {
    p.real++;
    if (answer === expected) p.realRight++;
    else if (p.realOther.length < 5) p.realOther.push(String(answer));
  }
};

const t0 = performance.now();
for (let i = 0; i < total; i++) {
  const [kindName, make] = hugeEvery > 0 && i %% hugeEvery === hugeEvery - 1 ? hugeKind : kinds[i %% kinds.length];
  const [routeName, send] = routes[Math.floor(i / kinds.length) %% routes.length];
  try {
    send(make(i), i);
  } catch (e) {
    count(p.unreachable, routeName + ': ' + e.name);
  }
  count(p.kinds, kindName);
  count(p.routes, routeName);
  p.sent++;
  if (i %% 100 === 99) {
    await real();
    if (pending.length > 200) await Promise.all(pending.splice(0));
  }
}
await Promise.all(pending.splice(0));
await real();
return { ...p, ms: performance.now() - t0 };
"""


def body(run, session):
    args = run.args
    daemon = NotificationDaemon(session)
    dovra, page = run.launch(session, driver_page(EFFECT_LISTENER))
    page.value("return await window.listening;")
    page.version()
    before = process_memory(dovra)

    code = FORGE % {"total": args.messages, "huge_every": args.huge_every,
                    "huge_kib": args.huge_kib, "expected": f'"{VERSION}"'}
    result = page.value(code, timeout=300 + args.messages / 50)

    # Markers after everything: a real notification and a real emit.
    page.value("""await __SHELL_INTERNALS__.invoke("plugin:notification|notify",
                                                   {options: {title: "marker"}});
                  await __SHELL_INTERNALS__.invoke("plugin:event|emit",
                                                   {event: "load-effect", payload: "real"});""")
    try:
        daemon_wait = time.monotonic() + 30
        while "marker" not in daemon.summaries() and time.monotonic() < daemon_wait:
            time.sleep(0.1)
        time.sleep(1.0)  # anything still on its way would show up by now
    finally:
        after = process_memory(dovra)
    effects = page.value("return window.effects;")
    summaries = daemon.summaries()
    refusals = dovra.stderr().count("without the invoke key")
    still_serving(dovra, page)

    print_figures(f"{result['sent']} forged messages, {result['real']} real calls", [
        ("real calls answered with the version", f"{result['realRight']} of {result['real']}"),
        ("forged messages answered", f"{result['answered']}"),
        ("notifications the daemon got", f"{summaries}"),
        ("load-effect events the page heard", f"{effects}"),
        ("forged messages by kind", ", ".join(f"{k} {n}" for k, n in result["kinds"].items())),
        ("forged messages by way", ", ".join(f"{k} {n}" for k, n in result["routes"].items())),
        ("fetches on the ipc scheme", ", ".join(f"{k} {n}" for k, n in result["fetches"].items())),
        ("ways not reachable from the page", ", ".join(sorted(result["unreachable"])) or "none"),
        ("calls refused for want of the key (UI process log)", f"{refusals}"),
        ("page time for the whole mix", f"{result['ms'] / 1000:.1f} s"),
    ])
    print(memory_table([("before", before), ("after", after)]))

    check(result["realRight"] == result["real"],
          f"{result['real'] - result['realRight']} of {result['real']} real calls did not answer "
          f"with the version: e.g. {result['realOther']}")
    check(result["answered"] == 0, f"{result['answered']} forged messages got an answer")
    check(summaries == ["marker"],
          f"the notification daemon got {summaries}, not just the real marker")
    check(effects == ["real"], f"the page's load-effect listener heard {effects}, not just the "
                               f"real emit")
    check_no_gross_growth(before, after, "over the forged messages", kinds=("ui",))


if __name__ == "__main__":
    LoadRun(__doc__, sizes=[
        ("--messages", 100000, "forged messages"),
        ("--huge-every", 500, "every how many-th forged message is a huge one (0: none)"),
        ("--huge-kib", 1024, "KiB of a huge message's body"),
    ]).main(body)
