// __SHELL_EVENT_INTERNALS__: lets the page's event API forget the callback of a listener it
// stops. The listener's entry stays in the listener table; deliveries to it then find no
// callback and only warn.
(function () {
  function unregisterListener(event, eventId) {
    var table = window['__internal_unstable_listeners_object_id__'];
    var entry = table ? table[event] : undefined;
    var listener = entry ? entry[eventId] : undefined;
    if (listener) {
      window.__SHELL_INTERNALS__.unregisterCallback(listener.handlerId);
    }
  }

  Object.defineProperty(window, '__SHELL_EVENT_INTERNALS__', {
    value: { unregisterListener: unregisterListener }
  });
})();
