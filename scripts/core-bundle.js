// The bridge's core: the pattern marker, `ipc`, the callback table with `invoke` and
// `convertFileSrc`, and the function through which the native side delivers events.
(() => {
  /*__SHELL_FREEZE_PROTOTYPE__*/
  const internals = window.__SHELL_INTERNALS__;

  const deepFreeze = (object) => {
    for (const name of Reflect.ownKeys(object)) {
      const value = object[name];
      if (value && (typeof value === 'object' || typeof value === 'function')) deepFreeze(value);
    }
    return Object.freeze(object);
  };
  Object.defineProperty(internals, '__SHELL_PATTERN__', {
    value: deepFreeze({ pattern: __SHELL_PATTERN_NAME__ }),
  });

  /*ipc:begin*/
  Object.defineProperty(internals, 'ipc', {
    value: Object.freeze((message) => internals.postMessage(message)),
  });
  /*ipc:end*/

  // The built-ins the callback table and invoke use, taken at document start: a page that
  // replaces them later changes neither which ids are handed out nor how calls settle.
  const apply = Reflect.apply;
  const { get: mapGet, set: mapSet, has: mapHas, delete: mapDelete } = Map.prototype;
  const getRandomValues = Crypto.prototype.getRandomValues;
  const cryptoSource = window.crypto;
  const PromiseType = Promise;
  const setTimer = setInterval;
  const clearTimer = clearInterval;

  const callbacks = new Map();
  const forget = (id) => apply(mapDelete, callbacks, [id]);
  // Random numbers are drawn from the cryptographic source a few dozen at a time.
  const randomPool = new Uint32Array(64);
  let randomLeft = 0;
  const randomId = () => {
    if (randomLeft === 0) {
      apply(getRandomValues, cryptoSource, [randomPool]);
      randomLeft = randomPool.length;
    }
    return randomPool[--randomLeft];
  };

  // A random id that no live callback has: two live callbacks never share an id.
  const freshId = () => {
    let id = randomId();
    while (apply(mapHas, callbacks, [id])) id = randomId();
    return id;
  };

  const transformCallback = (callback, once = false) => {
    const id = freshId();
    apply(mapSet, callbacks, [
      id,
      once
        ? (data) => {
            forget(id);
            return callback && callback(data);
          }
        : callback,
    ]);
    return id;
  };
  const unregisterCallback = (id) => {
    forget(id);
  };
  const runCallback = (id, data) => {
    const callback = apply(mapGet, callbacks, [id]);
    if (callback) {
      callback(data);
    } else {
      console.warn(
        `[shell] Couldn't find callback id ${id}. This can happen when the page was reloaded ` +
          'while a native operation was still running.'
      );
    }
  };

  // Calls made before `ipc` exists wait here, in order, until it appears.
  const queue = [];
  let poll = null;
  const send = (message, fail) => {
    try {
      internals.ipc(message);
    } catch (e) {
      fail(e);
    }
  };
  const dispatch = (message, fail) => {
    if (queue.length === 0 && typeof internals.ipc === 'function') {
      send(message, fail);
      return;
    }
    queue.push([message, fail]);
    if (poll !== null) return;
    poll = setTimer(() => {
      if (typeof internals.ipc !== 'function') return;
      clearTimer(poll);
      poll = null;
      for (const [queued, queuedFail] of queue.splice(0)) send(queued, queuedFail);
    }, 50);
  };

  // A call's two callbacks settle it once, and both go when either runs.
  const invoke = (cmd, args = {}, options) =>
    new PromiseType((resolve, reject) => {
      const settle = (then, value) => {
        forget(callback);
        forget(error);
        then(value);
      };
      const callback = transformCallback((result) => settle(resolve, result));
      const error = transformCallback((reason) => settle(reject, reason));
      dispatch({ cmd, callback, error, payload: args, options }, (e) => settle(reject, e));
    });

  const convertFileSrc = (filePath, protocol = 'asset') =>
    `${protocol}://localhost/${encodeURIComponent(filePath)}`;

  Object.defineProperty(internals, 'transformCallback', { value: transformCallback });
  Object.defineProperty(internals, 'unregisterCallback', { value: unregisterCallback });
  Object.defineProperty(internals, 'runCallback', { value: runCallback });
  Object.defineProperty(internals, 'callbacks', { value: callbacks });
  Object.defineProperty(internals, 'invoke', { value: invoke });
  Object.defineProperty(internals, 'convertFileSrc', { value: convertFileSrc });

  // Event delivery: the native side calls this with the event and the listener ids.
  Object.defineProperty(window, '__internal_unstable_listeners_function_id__', {
    value: (event, ids) => {
      const table = window.__internal_unstable_listeners_object_id__;
      const listeners = table && table[event.event];
      if (!listeners) return;
      for (const id of ids) {
        const listener = listeners[id];
        if (listener) {
          event.id = id;
          runCallback(listener.handlerId, event);
        }
      }
    },
  });
})();
