// The program's own page script: tells the hosted page it runs on the desktop and lets it
// raise a notification that also asks for the user's attention.
(function () {
  window.__DOVRA_DESKTOP__ = true;

  window.__dovraNotify = function (title, body) {
    try {
      var internals = window.__SHELL_INTERNALS__;
      var invoke = internals ? internals.invoke : internals;
      if (!invoke) return;
      var options = { title: title == null ? 'dovra' : String(title) };
      if (body) options.body = String(body);
      // Fire and forget: a refused call is not the caller's concern.
      invoke('plugin:notification|notify', { options: options });
      invoke('plugin:window|request_user_attention', { label: 'main', value: { type: 'Critical' } });
    } catch (e) {
      // Never throw into the page.
    }
  };
})();
