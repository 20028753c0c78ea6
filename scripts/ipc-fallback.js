// The fallback route of the command transport: a frozen `window.ipc` whose postMessage
// hands a text to the web view's native "ipc" message handler. The handler lives in the
// bridge's own script world (bridge-world.js); the text reaches it as a DOM event. What
// this needs of the page's built-ins is taken now, at document start, so that later
// changes by the page can neither break it nor watch it.
(() => {
  const dispatch = EventTarget.prototype.dispatchEvent;
  const Custom = CustomEvent;
  const apply = Reflect.apply;
  const toText = String;
  const doc = document;
  Object.defineProperty(window, 'ipc', {
    value: Object.freeze({
      postMessage: (message) => {
        apply(dispatch, doc, [new Custom('dovra:bridge-post', { detail: toText(message) })]);
      },
    }),
  });
})();
