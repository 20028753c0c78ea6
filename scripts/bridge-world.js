// The bridge's private half. It runs in a script world of its own, in the top document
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
// side judges the call by that URL, the document that really made it. Answers go back as
// "<callback>\n<error>\n<answer>"; an answer that arrives after this document has gone
// finds no listener, and an answer meant for another document (on the fallback route, by
// its token) is dropped.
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
  const answer = (ids, text) => toPage('dovra:bridge-answer', ids + '\n' + text);
  // The callback and error numbers: the first two lines of the page's part.
  const idsOf = (call) => call.slice(0, call.indexOf('\n', call.indexOf('\n') + 1));
  const wire = (route, call) => key + '\n' + route + '\n' + token + '\n' + location.href + '\n' + call;

  const sendByFallback = (call) => fallback.postMessage(wire('f', call));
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

  const onCall = (event) => {
    const call = event.detail;
    if (typeof call !== 'string') return;
    if (useFallback) {
      sendByFallback(call);
      return;
    }
    let reply;
    try {
      reply = primary.postMessage(wire('p', call));
    } catch (e) {
      switchToFallback(call, e);
      return;
    }
    reply.then(
      // An empty answer is the native side's way of not answering at all.
      (text) => {
        if (typeof text === 'string' && text !== '') answer(idsOf(call), text);
      },
      (e) => switchToFallback(call, e)
    );
  };

  // What the page posts through `window.ipc` goes to the fire-and-forget handler as it is.
  doc.addEventListener('dovra:bridge-post', (event) => {
    if (typeof event.detail === 'string') fallback.postMessage(event.detail);
  });

  // Answers on the fallback route: the native side runs this in this world.
  Object.defineProperty(window, '__shellBridgeAnswer', {
    value: (forToken, callback, error, text) => {
      if (forToken === token) answer(callback + '\n' + error, text);
    },
  });

  // Events for this document's listeners: the native side runs this in this world.
  Object.defineProperty(window, '__shellBridgeEvent', {
    value: (forToken, text) => {
      if (forToken === token && channel) toPage('dovra:bridge-event', text);
    },
  });

  // The hand-over of the shared element; whichever half starts second completes it.
  const adopt = (event) => {
    const element = event.relatedTarget;
    if (channel || !(element instanceof Element)) return;
    channel = element;
    doc.removeEventListener('dovra:bridge-hello', adopt);
    channel.addEventListener('dovra:bridge-call', onCall);
    toPage('dovra:bridge-ready', '');
  };
  doc.addEventListener('dovra:bridge-hello', adopt);
  doc.dispatchEvent(new CustomEvent('dovra:bridge-waiting'));
})();
