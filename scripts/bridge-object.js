// Marks the page as running inside the shell and creates the bridge object, unless a
// bridge object is already there.
Object.defineProperty(window, 'isNativeShell', { value: true });
if (!Object.prototype.hasOwnProperty.call(window, '__SHELL_INTERNALS__')) {
  Object.defineProperty(window, '__SHELL_INTERNALS__', { value: { plugins: {} } });
}
