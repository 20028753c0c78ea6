// Routes the page's print function to the native print command; the returned promise is
// that call's, so the page learns whether printing is allowed.
(function () {
  'use strict';

  function print() {
    return window.__SHELL_INTERNALS__.invoke('plugin:webview|print');
  }

  window.print = print;
})();
