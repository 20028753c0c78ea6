// Which window and web view this page lives in. The labels are filled in natively.
Object.defineProperty(window.__SHELL_INTERNALS__, 'metadata', {
  value: {
    currentWindow: { label: __SHELL_WINDOW_LABEL__ },
    currentWebview: { label: __SHELL_WEBVIEW_LABEL__ },
  },
});
