// The bridge's private half where it is a script (macOS; on Linux a module in the web
// process plays this part). It runs in a script world of its own, in the top document
// only: no script of the page can see or reach this world, and only here do the native
// message handlers exist and the per-launch key live.
//
// The page's half (transport.js) and this one talk through a detached element that the
// page's half makes at document start and hands over, before any script of the page runs,
// as the related target of one event on the document; no page script ever holds it, so
// the page can neither watch nor forge what passes. A text in an event's `detail` crosses
// between worlds, nothing else does.
//
// Every call leaves here as one text of lines: the key, the route ("p" primary, "f"
// fallback), this document's token, this document's URL, then the page's part of the
// call (callback number, error number, command, headers, body kind, body). The native
// side judges the call by that URL, the document that really made it. Calls the page's
// half bundled (the number of calls, then their parts) leave as one message with route
// "b", and the reply carries every answer that was ready. Answers go to the page as
// "<callback>\n<error>\n<answer>", one or several in a row; an answer that arrives after this
// document has gone finds no listener, and an answer meant for another document (on the
// fallback route, by its token) is dropped.
(() => {
  const key = __SHELL_INVOKE_KEY__;
  const handlers = window.webkit.messageHandlers;
  const primary = handlers.ipc_reply;
  const fallback = handlers.ipc;
  const doc = document;
  const token = Array.from(crypto.getRandomValues(new Uint32Array(4)), (n) =>
    n.toString(36).padStart(7, '0')
  ).join('');
  let useFallback = false;

  let channel = null; // the element shared with the page's half
  // One event object per name carries everything to the page (re-initialized each time); a
  // message sent while that event is on its way gets an event of its own.
  const events = new Map();
  const toPage = (name, detail) => {
    let reusable = events.get(name);
    if (!reusable) events.set(name, (reusable = { event: new CustomEvent(name), busy: false }));
    if (reusable.busy) {
      channel.dispatchEvent(new CustomEvent(name, { detail }));
      return;
    }
    reusable.busy = true;
    try {
      reusable.event.initCustomEvent(name, false, false, detail);
      channel.dispatchEvent(reusable.event);
    } finally {
      reusable.busy = false;
    }
  };
  // An answer for the page: "<callback>\n<error>\n<answer>".
  const answer = (text) => toPage('dovra:bridge-answer', text);
  // The callback and error numbers: the first two lines of the page's part.
  const idsOf = (call) => call.slice(0, call.indexOf('\n', call.indexOf('\n') + 1));
  // Everything before the document's URL, for each route.
  const head = (route) => key + '\n' + route + '\n' + token + '\n';
  const [primaryHead, fallbackHead, bundleHead] = ['p', 'f', 'b'].map(head);
  const wire = (routeHead, call) => routeHead + location.href + '\n' + call;

  const sendByFallback = (call) => fallback.postMessage(wire(fallbackHead, call));
  const switchToFallback = (call, reason) => {
    if (!useFallback) {
      useFallback = true;
      console.warn(
        `[shell] the primary command route failed (${reason}); ` +
          'this page now sends its commands through window.ipc'
      );
    }
    sendByFallback(call);
  };

  const sendOne = (call) => {
    let reply;
    try {
      reply = primary.postMessage(wire(primaryHead, call));
    } catch (e) {
      switchToFallback(call, e);
      return;
    }
    reply.then(
      // The reply starts with the call's numbers, unless the call could not be read; an
      // empty reply is the native side's way of not answering at all.
      (text) => {
        if (typeof text !== 'string' || text === '') return;
        const tag = text.charCodeAt(0);
        answer(tag >= 48 && tag <= 57 ? text : idsOf(call) + '\n' + text);
      },
      (e) => switchToFallback(call, e)
    );
  };

  // A bundle: the number of calls, then their parts of six lines each.
  const partsOf = (bundle) => {
    const lines = bundle.split('\n');
    const parts = [];
    for (let i = 1; i < lines.length; i += 6) parts.push(lines.slice(i, i + 6).join('\n'));
    return parts;
  };
  // Each call answered comes in the bundle's reply, the others later by
  // `__shellBridgeAnswer`.
  const sendBundle = (bundle) => {
    const fail = (e) => {
      for (const part of partsOf(bundle)) switchToFallback(part, e);
    };
    let reply;
    try {
      reply = primary.postMessage(wire(bundleHead, bundle));
    } catch (e) {
      fail(e);
      return;
    }
    reply.then((text) => {
      if (typeof text === 'string' && text !== '') answer(text);
    }, fail);
  };

  const onCall = (event) => {
    const call = event.detail;
    if (typeof call !== 'string') return;
    if (useFallback) sendByFallback(call);
    else sendOne(call);
  };
  const onCalls = (event) => {
    const bundle = event.detail;
    if (typeof bundle !== 'string') return;
    if (useFallback) {
      for (const part of partsOf(bundle)) sendByFallback(part);
    } else {
      sendBundle(bundle);
    }
  };

  // What the page posts through `window.ipc` goes to the fire-and-forget handler as it is.
  doc.addEventListener('dovra:bridge-post', (event) => {
    if (typeof event.detail === 'string') fallback.postMessage(event.detail);
  });

  // Answers that come after their call's reply ("<callback>\n<error>\n<answer>"): the
  // native side runs this in this world.
  Object.defineProperty(window, '__shellBridgeAnswer', {
    value: (forToken, text) => {
      if (forToken === token) answer(text);
    },
  });

  // Notices for this document's bridge script (events, listeners, channel messages): the
  // native side runs this in this world.
  Object.defineProperty(window, '__shellBridgeNotice', {
    value: (forToken, text) => {
      if (forToken === token && channel) toPage('dovra:bridge-notice', text);
    },
  });

  // The sign-in return: the top document replaces its location with the target, but only
  // while it is the front end's own document: an http(s) URL of the front end's origin,
  // which the native side names (a blob: or about: document may inherit that origin). This
  // world's own `location` is used, so nothing of the page takes part.
  Object.defineProperty(window, '__shellBridgeReplaceLocation', {
    value: (origin, target) => {
      const protocol = location.protocol;
      if ((protocol !== 'http:' && protocol !== 'https:') || location.origin !== origin) return false;
      location.replace(target);
      return true;
    },
  });

  // The hand-over of the shared element; whichever half starts second completes it.
  const adopt = (event) => {
    const element = event.relatedTarget;
    if (channel || !(element instanceof Element)) return;
    channel = element;
    doc.removeEventListener('dovra:bridge-hello', adopt);
    channel.addEventListener('dovra:bridge-call', onCall);
    channel.addEventListener('dovra:bridge-calls', onCalls);
    toPage('dovra:bridge-ready', '');
  };
  doc.addEventListener('dovra:bridge-hello', adopt);
  doc.dispatchEvent(new CustomEvent('dovra:bridge-waiting'));
})();
