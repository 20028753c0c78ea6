// Replaces the page's Web Notification interface with one that raises native
// notifications through the "notification" service.
(function () {
  var permissionValue = 'default';
  var writingPermission = false;

  // Calls a command through the bridge, looked up afresh each time. Never throws: a
  // missing bridge becomes a rejected promise like any other failure.
  function invoke(command, args) {
    return new Promise(function (resolve) {
      resolve(window.__SHELL_INTERNALS__.invoke(command, args || {}));
    });
  }

  function storePermission(value) {
    writingPermission = true;
    try {
      DesktopNotification.permission = value;
    } finally {
      writingPermission = false;
    }
  }

  function DesktopNotification(title, options) {
    var notificationOptions = options || {};
    // Throws on an object that cannot take the member (a frozen one): nothing is sent then.
    Object.assign(notificationOptions, { title: title });
    new Promise(function (resolve) {
      Object.freeze(notificationOptions);
      resolve(invoke('plugin:notification|notify', { options: notificationOptions }));
    });
  }

  window.Notification = DesktopNotification;

  DesktopNotification.requestPermission = function () {
    return invoke('plugin:notification|request_permission').then(function (answer) {
      storePermission(answer === 'prompt' || answer === 'prompt-with-rationale' ? 'default' : answer);
      return answer;
    });
  };

  Object.defineProperty(DesktopNotification, 'permission', {
    enumerable: true,
    configurable: false,
    get: function () {
      return permissionValue;
    },
    set: function (value) {
      if (!writingPermission) throw new Error('Readonly property');
      permissionValue = value;
    },
  });

  invoke('plugin:notification|is_permission_granted').then(function (granted) {
    storePermission(granted == null ? 'default' : granted ? 'granted' : 'denied');
  });
})();
