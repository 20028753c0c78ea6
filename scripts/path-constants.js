// The host's path separator and path-list delimiter, for the path helpers of pages.
Object.defineProperty(window.__SHELL_INTERNALS__.plugins, 'path', {
  value: { sep: '/', delimiter: ':' },
});
