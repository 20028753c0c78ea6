// The command transport, page side: the bridge's `postMessage`, which sends one prepared
// call to the bridge's private half (bridge-world.js) and settles it with the answer. The
// per-launch key is not here: it lives only in the private script world, which page
// scripts cannot reach. The two halves talk through a detached element made here and
// handed to the private half at document start; no page script ever holds it.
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
  const { push, map } = Array.prototype;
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

  const onAnswer = (event) => {
    const text = apply(detailOf, event, []);
    if (typeof text !== 'string') return;
    const first = apply(indexOf, text, ['\n']);
    const second = apply(indexOf, text, ['\n', first + 1]);
    if (first < 0 || second < 0) return;
    const callback = +apply(slice, text, [0, first]);
    const error = +apply(slice, text, [first + 1, second]);
    const tag = apply(charCodeAt, text, [second + 1]);
    const rest = apply(slice, text, [second + 2]);
    if (tag === 66 /* B */) runCallback(callback, fromBase64(rest));
    else if (tag === 79 /* O */) runCallback(callback, parse(rest));
    else if (tag === 69 /* E */) runCallback(error, parse(rest));
    else runCallback(error, 'unreadable answer from the native side');
  };

  // An event for this document's listeners, to the delivery function of the core bundle.
  const onEvent = (event) => {
    const text = apply(detailOf, event, []);
    if (typeof text !== 'string') return;
    const delivery = parse(text);
    const deliver = window.__internal_unstable_listeners_function_id__;
    if (typeof deliver === 'function') deliver({ event: delivery.event, payload: delivery.payload }, delivery.ids);
  };

  // The shared element, and the hand-over: whichever half starts second completes it.
  // Calls wait until then (the order in which the two worlds' scripts start is WebKit's).
  const channel = apply(Document.prototype.createElement, doc, ['dovra-bridge']);
  const removeListener = EventTarget.prototype.removeEventListener;
  let ready = false;
  const waiting = [];
  // One event object carries every call (re-initialized each time), so that a call costs no
  // new DOM event; a call made while that event is on its way gets an event of its own.
  const initCustom = CustomEvent.prototype.initCustomEvent;
  const callEvent = new Custom('dovra:bridge-call');
  let sending = false;
  const toBridge = (text) => {
    if (sending) {
      apply(dispatch, channel, [new Custom('dovra:bridge-call', { detail: text })]);
      return;
    }
    sending = true;
    try {
      apply(initCustom, callEvent, ['dovra:bridge-call', false, false, text]);
      apply(dispatch, channel, [callEvent]);
    } finally {
      sending = false;
    }
  };
  const hello = () => apply(dispatch, doc, [new Mouse('dovra:bridge-hello', { relatedTarget: channel })]);
  apply(listen, channel, ['dovra:bridge-answer', onAnswer]);
  apply(listen, channel, ['dovra:bridge-event', onEvent]);
  apply(listen, channel, [
    'dovra:bridge-ready',
    () => {
      if (ready) return;
      ready = true;
      apply(removeListener, doc, ['dovra:bridge-waiting', hello]);
      for (let i = 0; i < waiting.length; i++) toBridge(waiting[i]);
      waiting.length = 0;
    },
  ]);
  apply(listen, doc, ['dovra:bridge-waiting', hello]);
  hello();

  Object.defineProperty(internals, 'postMessage', {
    value: (message) => {
      const text = encode(message);
      if (ready) toBridge(text);
      else apply(push, waiting, [text]);
    },
  });
})();
