// The fallback route of the command transport: a frozen `window.ipc` whose postMessage
// hands a text to the web view's native "ipc" message handler. The handler is taken now,
// at document start, so that later changes to `window.webkit` by the page cannot break it.
(() => {
  const handlers = window.webkit && window.webkit.messageHandlers;
  const handler = handlers && handlers.ipc;
  Object.defineProperty(window, 'ipc', {
    value: Object.freeze({
      postMessage: (message) => handler.postMessage(message),
    }),
  });
})();
