// The command transport, page side: the bridge's `postMessage`, which sends one prepared
// call to the bridge's private half and settles it with the answer. The per-launch key is
// not here: only the private half has it, and no page script can reach that half.
//
// The private half is one of two. On Linux it lives in the web process, outside
// JavaScript, and gives the top document one function, which this script takes (and
// removes) before any script of the page runs. Elsewhere it is a script in a world of its
// own (bridge-world.js); the two halves then talk through a detached element made here and
// handed to the private half at document start, which no page script ever holds.
//
// The page's part of a call is one text of lines: callback number, error number, command
// name (JSON), headers (JSON array of [name, value] pairs, or empty), body kind ("j" JSON
// / "b" raw bytes in base64), then the body itself. An answer comes back as
// "<callback>\n<error>\n" followed by "O" + JSON (fulfilled), "E" + JSON (rejected) or
// "B" + base64 (bytes).
//
// Everything this uses of the page's built-ins is taken now, at document start, so that a
// page that later replaces them (JSON, String, Array, EventTarget…) neither breaks its
// calls nor sees them pass.
(() => {
  const internals = window.__SHELL_INTERNALS__;
  const doc = document;
  const connectNative = window.__dovraNativeBridge;
  delete window.__dovraNativeBridge;
  const apply = Reflect.apply;
  const dispatch = EventTarget.prototype.dispatchEvent;
  const listen = EventTarget.prototype.addEventListener;
  const Custom = CustomEvent;
  const Mouse = MouseEvent;
  const detailOf = Object.getOwnPropertyDescriptor(CustomEvent.prototype, 'detail').get;
  const stringify = JSON.stringify;
  const parse = JSON.parse;
  const toText = String;
  const fromCharCode = String.fromCharCode;
  const { charCodeAt, indexOf, slice } = String.prototype;
  const { push, map, join } = Array.prototype;
  const queueMicro = queueMicrotask;
  const then = Promise.prototype.then;
  const arrayFrom = Array.from;
  const isArray = Array.isArray;
  const entriesOf = Object.entries;
  const fromEntries = Object.fromEntries;
  const isView = ArrayBuffer.isView;
  const Bytes = Uint8Array;
  const subarray = Uint8Array.prototype.subarray;
  const uint8From = Uint8Array.from;
  const MapType = Map;
  const mapEntries = Map.prototype.entries;
  const HeadersType = Headers;
  const headerEntries = Headers.prototype.entries;
  const ArrayBufferType = ArrayBuffer;
  const encode64 = btoa;
  const decode64 = atob;
  const runCallback = (id, value) => internals.runCallback(id, value);

  const toBase64 = (bytes) => {
    let text = '';
    for (let i = 0; i < bytes.length; i += 0x8000) {
      text += apply(fromCharCode, null, apply(subarray, bytes, [i, i + 0x8000]));
    }
    return encode64(text);
  };
  const fromBase64 = (text) => {
    const binary = decode64(text);
    const bytes = new Bytes(binary.length);
    for (let i = 0; i < binary.length; i++) bytes[i] = apply(charCodeAt, binary, [i]);
    return bytes.buffer;
  };

  // Values that JSON cannot carry as they are: converted wherever they appear in the args.
  const replacer = (_name, value) => {
    if (value === null || typeof value !== 'object') return value;
    if (typeof value.__SHELL_TO_IPC_KEY__ === 'function') return value.__SHELL_TO_IPC_KEY__();
    if (value instanceof MapType) return fromEntries(apply(mapEntries, value, []));
    if (value instanceof Bytes) return arrayFrom(value);
    if (value instanceof ArrayBufferType) return arrayFrom(new Bytes(value));
    return value;
  };

  // Args that are bytes themselves travel as a raw body instead of named arguments.
  const rawBytes = (payload) => {
    if (payload instanceof ArrayBufferType) return new Bytes(payload);
    if (isView(payload)) return new Bytes(payload.buffer, payload.byteOffset, payload.byteLength);
    if (isArray(payload)) return apply(uint8From, Bytes, [payload]);
    return null;
  };

  const encodeHeaders = (options) => {
    const headers = options && options.headers;
    if (!headers) return '';
    const entries =
      headers instanceof HeadersType
        ? arrayFrom(apply(headerEntries, headers, []))
        : headers instanceof MapType
          ? arrayFrom(apply(mapEntries, headers, []))
          : entriesOf(headers);
    return stringify(apply(map, entries, [([name, value]) => [toText(name), toText(value)]]));
  };

  const encode = (message) => {
    const bytes = rawBytes(message.payload);
    const body = bytes
      ? 'b\n' + toBase64(bytes)
      : 'j\n' + (stringify(message.payload, replacer) ?? 'null');
    return (
      message.callback + '\n' + message.error + '\n' + stringify(toText(message.cmd)) + '\n' +
      encodeHeaders(message.options) + '\n' + body
    );
  };

  // One answer, or several in a row (a bundle's reply): "<callback>\n<error>\n<answer>" each,
  // every part on a line of its own.
  const settleOne = (text, start, first, second, end) => {
    const callback = +apply(slice, text, [start, first]);
    const error = +apply(slice, text, [first + 1, second]);
    const tag = apply(charCodeAt, text, [second + 1]);
    const rest = apply(slice, text, [second + 2, end]);
    if (tag === 66 /* B */) runCallback(callback, fromBase64(rest));
    else if (tag === 79 /* O */) runCallback(callback, parse(rest));
    else if (tag === 69 /* E */) runCallback(error, parse(rest));
    else runCallback(error, 'unreadable answer from the native side');
  };
  const onAnswer = (text) => {
    if (typeof text !== 'string') return;
    let start = 0;
    while (start < text.length) {
      const first = apply(indexOf, text, ['\n', start]);
      const second = first < 0 ? -1 : apply(indexOf, text, ['\n', first + 1]);
      if (second < 0) return;
      let end = apply(indexOf, text, ['\n', second + 1]);
      if (end < 0) end = text.length;
      settleOne(text, start, first, second, end);
      start = end + 1;
    }
  };

  // A listener the native side recorded for this document: its entry in the page's listener
  // table, made as the page's event API expects (the table and each event's entry
  // prototype-less and fixed on their owner; a listener configurable, so that the same id
  // can be defined again).
  const listenersName = '__internal_unstable_listeners_object_id__';
  const defineProperty = Object.defineProperty;
  const createObject = Object.create;
  const recordListener = (listener) => {
    let table = window[listenersName];
    if (table === undefined) {
      table = createObject(null);
      defineProperty(window, listenersName, { value: table });
    }
    let entry = table[listener.event];
    if (entry === undefined) {
      entry = createObject(null);
      defineProperty(table, listener.event, { value: entry });
    }
    defineProperty(entry, listener.id, {
      value: { target: listener.target, handlerId: listener.handlerId },
      configurable: true,
    });
  };

  // A message of one of this document's channels, to its callback: a JSON value, bytes,
  // an item to fetch first, or the end of the stream.
  const channelMessage = (notice) => {
    const { callback, index } = notice;
    if (notice.end === true) runCallback(callback, { end: true, index });
    else if (typeof notice.bytes === 'string') runCallback(callback, { message: fromBase64(notice.bytes), index });
    else if (typeof notice.fetch === 'string') {
      const fetched = internals.invoke('plugin:__SHELL_CHANNEL__|fetch', null, {
        headers: { 'Shell-Channel-Id': notice.fetch },
      });
      apply(then, fetched, [(message) => runCallback(callback, { message, index })]);
    } else runCallback(callback, { message: notice.message, index });
  };

  // A notice for this document: one letter that says what it is, then JSON.
  const onNotice = (text) => {
    if (typeof text !== 'string' || text.length === 0) return;
    const tag = apply(charCodeAt, text, [0]);
    const notice = parse(apply(slice, text, [1]));
    if (tag === 101 /* e: an event for its listeners */) {
      const deliver = window.__internal_unstable_listeners_function_id__;
      if (typeof deliver === 'function') deliver({ event: notice.event, payload: notice.payload }, notice.ids);
    } else if (tag === 108 /* l: a listener */) {
      recordListener(notice);
    } else if (tag === 99 /* c: a channel message */) {
      channelMessage(notice);
    }
  };

  // A page part fits in a bundle when it has its six lines and no more, and is small: a large
  // call travels alone, so that a turn's calls never add up to a message too large for the
  // bridge's socket, and the UI process reads each large call apart. A bundle stops growing
  // at largestBundle characters.
  const largestBundled = 16384;
  const largestBundle = 262144;
  const bundleable = (part) => {
    if (part.length > largestBundled) return false;
    let at = -1;
    for (let lines = 0; lines < 5; lines++) {
      at = apply(indexOf, part, ['\n', at + 1]);
      if (at < 0) return false;
    }
    return apply(indexOf, part, ['\n', at + 1]) < 0;
  };

  // The first call of a turn of the page's event loop leaves at once; the calls made after
  // it in the same turn wait for the turn's end and leave together, in the order made, as
  // one bundle: their number, then their parts.
  const inTurns = (sendOne, sendBundle) => {
    let waiting = [];
    let turnOpen = false;
    const endTurn = () => {
      turnOpen = false;
      const parts = waiting;
      waiting = [];
      let run = [];
      let runLength = 0;
      const sendRun = () => {
        if (run.length === 1) sendOne(run[0]);
        else if (run.length > 1) sendBundle(run.length + '\n' + apply(join, run, ['\n']));
        run = [];
        runLength = 0;
      };
      for (let i = 0; i < parts.length; i++) {
        if (bundleable(parts[i])) {
          if (runLength + parts[i].length > largestBundle) sendRun();
          apply(push, run, [parts[i]]);
          runLength += parts[i].length;
        } else {
          sendRun();
          sendOne(parts[i]);
        }
      }
      sendRun();
    };
    return (part) => {
      if (turnOpen) {
        apply(push, waiting, [part]);
        return;
      }
      turnOpen = true;
      queueMicro(endTurn);
      sendOne(part);
    };
  };

  // The private half in the web process: send(text, 0) sends a call, send(text, 2) a
  // bundle, and send(text, 1) passes on what the page posted through `window.ipc`.
  const send = typeof connectNative === 'function' ? connectNative(onAnswer, onNotice) : undefined;
  if (typeof send === 'function') {
    apply(listen, doc, [
      'dovra:bridge-post',
      (event) => {
        const text = apply(detailOf, event, []);
        if (typeof text === 'string') send(text, 1);
      },
    ]);
    const post = inTurns(
      (part) => send(part, 0),
      (bundle) => send(bundle, 2)
    );
    Object.defineProperty(internals, 'postMessage', { value: (message) => post(encode(message)) });
    return;
  }

  // The shared element, and the hand-over: whichever half starts second completes it.
  // Calls wait until then (the order in which the two worlds' scripts start is WebKit's).
  const channel = apply(Document.prototype.createElement, doc, ['dovra-bridge']);
  const removeListener = EventTarget.prototype.removeEventListener;
  let ready = false;
  const waiting = [];
  // One event object per name carries the calls (re-initialized each time), so that a call
  // costs no new DOM event; a call made while that event is on its way gets one of its own.
  const initCustom = CustomEvent.prototype.initCustomEvent;
  const reusable = { 'dovra:bridge-call': new Custom('dovra:bridge-call'),
                     'dovra:bridge-calls': new Custom('dovra:bridge-calls') };
  let sending = false;
  const toBridge = (name, text) => {
    if (sending) {
      apply(dispatch, channel, [new Custom(name, { detail: text })]);
      return;
    }
    sending = true;
    try {
      apply(initCustom, reusable[name], [name, false, false, text]);
      apply(dispatch, channel, [reusable[name]]);
    } finally {
      sending = false;
    }
  };
  const post = inTurns(
    (part) => toBridge('dovra:bridge-call', part),
    (bundle) => toBridge('dovra:bridge-calls', bundle)
  );
  const hello = () => apply(dispatch, doc, [new Mouse('dovra:bridge-hello', { relatedTarget: channel })]);
  const detailTo = (receiver) => (event) => receiver(apply(detailOf, event, []));
  apply(listen, channel, ['dovra:bridge-answer', detailTo(onAnswer)]);
  apply(listen, channel, ['dovra:bridge-notice', detailTo(onNotice)]);
  apply(listen, channel, [
    'dovra:bridge-ready',
    () => {
      if (ready) return;
      ready = true;
      apply(removeListener, doc, ['dovra:bridge-waiting', hello]);
      for (let i = 0; i < waiting.length; i++) post(waiting[i]);
      waiting.length = 0;
    },
  ]);
  apply(listen, doc, ['dovra:bridge-waiting', hello]);
  hello();

  Object.defineProperty(internals, 'postMessage', {
    value: (message) => {
      const text = encode(message);
      if (ready) post(text);
      else apply(push, waiting, [text]);
    },
  });
})();
