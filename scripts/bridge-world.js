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
// side judges the call by that URL, the document that really made it. The calls the page
// makes in one turn of its event loop leave together, as one bundle (route "b", then their
// number and their parts), and the reply carries every answer that was ready. Answers go
// to the page as "<callback>\n<error>\n<answer>"; an answer that arrives after this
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

  // A bundle's reply: "<callback>\n<error>\n<answer>" for each call answered, every part on
  // a line of its own; calls answered later come by `__shellBridgeAnswer`.
  const answerEach = (text) => {
    let start = 0;
    while (start < text.length) {
      const first = text.indexOf('\n', start);
      const second = first < 0 ? -1 : text.indexOf('\n', first + 1);
      if (second < 0) return;
      let end = text.indexOf('\n', second + 1);
      if (end < 0) end = text.length;
      answer(text.slice(start, end));
      start = end + 1;
    }
  };
  const sendBundle = (calls) => {
    const fail = (e) => {
      for (const call of calls) switchToFallback(call, e);
    };
    let reply;
    try {
      reply = primary.postMessage(wire(bundleHead, calls.length + '\n' + calls.join('\n')));
    } catch (e) {
      fail(e);
      return;
    }
    reply.then((text) => {
      if (typeof text === 'string' && text !== '') answerEach(text);
    }, fail);
  };

  // A page part fits in a bundle when it has its six lines and no more.
  const bundleable = (call) => {
    let at = -1;
    for (let lines = 0; lines < 5; lines++) {
      at = call.indexOf('\n', at + 1);
      if (at < 0) return false;
    }
    return call.indexOf('\n', at + 1) < 0;
  };

  // The first call of a turn of the page's event loop leaves at once; the calls made after
  // it in the same turn wait for the turn's end and leave together, in the order made.
  let waiting = [];
  let turnOpen = false;
  const endTurn = () => {
    turnOpen = false;
    const calls = waiting;
    waiting = [];
    let run = [];
    const sendRun = () => {
      if (run.length === 1) sendOne(run[0]);
      else if (run.length > 1) sendBundle(run);
      run = [];
    };
    for (const call of calls) {
      if (useFallback) sendByFallback(call);
      else if (bundleable(call)) run.push(call);
      else {
        sendRun();
        sendOne(call);
      }
    }
    sendRun();
  };

  const onCall = (event) => {
    const call = event.detail;
    if (typeof call !== 'string') return;
    if (useFallback) {
      sendByFallback(call);
    } else if (turnOpen) {
      waiting.push(call);
    } else {
      turnOpen = true;
      queueMicrotask(endTurn);
      sendOne(call);
    }
  };

  // What the page posts through `window.ipc` goes to the fire-and-forget handler as it is.
  doc.addEventListener('dovra:bridge-post', (event) => {
    if (typeof event.detail === 'string') fallback.postMessage(event.detail);
  });

  // Answers on the fallback route: the native side runs this in this world.
  Object.defineProperty(window, '__shellBridgeAnswer', {
    value: (forToken, callback, error, text) => {
      if (forToken === token) answer(callback + '\n' + error + '\n' + text);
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
