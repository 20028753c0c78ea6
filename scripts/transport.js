// The command transport: the bridge's `postMessage`, which sends one prepared call to the
// native side. The per-launch key lives only in this closure; it is filled in natively.
//
// A call travels as one text of lines:
//   key, route ("p" primary / "f" fallback), callback number, error number,
//   command name (JSON), headers (JSON array of [name, value] pairs, or empty),
//   body kind ("j" JSON / "b" raw bytes in base64), then the body itself.
// The primary route is the web view's message handler that answers ("ipc_reply"); its
// answer is a text: "O" + JSON (fulfilled), "E" + JSON (rejected) or "B" + base64 (bytes).
// The fallback route is `window.ipc`; its answers come back through `runCallback`.
(() => {
  const key = __SHELL_INVOKE_KEY__;
  const internals = window.__SHELL_INTERNALS__;
  const fallback = window.ipc;
  const handlers = window.webkit && window.webkit.messageHandlers;
  const primary = handlers && handlers.ipc_reply;
  let useFallback = false;

  const toBase64 = (bytes) => {
    let text = '';
    for (let i = 0; i < bytes.length; i += 0x8000) {
      text += String.fromCharCode.apply(null, bytes.subarray(i, i + 0x8000));
    }
    return btoa(text);
  };
  const fromBase64 = (text) => {
    const binary = atob(text);
    const bytes = new Uint8Array(binary.length);
    for (let i = 0; i < binary.length; i++) bytes[i] = binary.charCodeAt(i);
    return bytes.buffer;
  };

  // Values that JSON cannot carry as they are: converted wherever they appear in the args.
  const replacer = (_name, value) => {
    if (value === null || typeof value !== 'object') return value;
    if (typeof value.__SHELL_TO_IPC_KEY__ === 'function') return value.__SHELL_TO_IPC_KEY__();
    if (value instanceof Map) return Object.fromEntries(value);
    if (value instanceof Uint8Array) return Array.from(value);
    if (value instanceof ArrayBuffer) return Array.from(new Uint8Array(value));
    return value;
  };

  // Args that are bytes themselves travel as a raw body instead of named arguments.
  const rawBytes = (payload) => {
    if (payload instanceof ArrayBuffer) return new Uint8Array(payload);
    if (ArrayBuffer.isView(payload)) {
      return new Uint8Array(payload.buffer, payload.byteOffset, payload.byteLength);
    }
    if (Array.isArray(payload)) return Uint8Array.from(payload);
    return null;
  };

  const encodeHeaders = (options) => {
    const headers = options && options.headers;
    if (!headers) return '';
    const entries =
      headers instanceof Headers || headers instanceof Map
        ? Array.from(headers.entries())
        : Object.entries(headers);
    return JSON.stringify(entries.map(([name, value]) => [String(name), String(value)]));
  };

  const encode = (message, route) => {
    const bytes = rawBytes(message.payload);
    const body = bytes
      ? 'b\n' + toBase64(bytes)
      : 'j\n' + (JSON.stringify(message.payload, replacer) ?? 'null');
    return (
      key + '\n' + route + '\n' + message.callback + '\n' + message.error + '\n' +
      JSON.stringify(String(message.cmd)) + '\n' + encodeHeaders(message.options) + '\n' + body
    );
  };

  const settle = (message, answer) => {
    if (typeof answer !== 'string') {
      internals.runCallback(message.error, 'unreadable answer from the native side');
      return;
    }
    const tag = answer.charCodeAt(0);
    const rest = answer.slice(1);
    if (tag === 66 /* B */) internals.runCallback(message.callback, fromBase64(rest));
    else internals.runCallback(tag === 69 /* E */ ? message.error : message.callback, JSON.parse(rest));
  };

  const sendByFallback = (message) => fallback.postMessage(encode(message, 'f'));

  const switchToFallback = (message, reason) => {
    if (!useFallback) {
      useFallback = true;
      console.warn(
        `[shell] the primary command route failed (${reason}); ` +
          'this page now sends its commands through window.ipc'
      );
    }
    sendByFallback(message);
  };

  Object.defineProperty(internals, 'postMessage', {
    value: (message) => {
      if (useFallback) {
        sendByFallback(message);
        return;
      }
      const text = encode(message, 'p');
      let answer;
      try {
        answer = primary.postMessage(text);
      } catch (e) {
        switchToFallback(message, e);
        return;
      }
      // Without a promise the handler cannot answer; the native side then answers through
      // runCallback, as it does for the fallback route.
      if (!answer || typeof answer.then !== 'function') return;
      answer.then(
        (reply) => settle(message, reply),
        (e) => switchToFallback(message, e)
      );
    },
  });
})();
