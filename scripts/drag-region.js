// Window drag regions: elements marked with `data-shell-drag-region` move the window when
// pressed and maximize or restore it when double-clicked. The commands are asked through
// the bridge; whether they run is the permission check's decision, and their answers are
// ignored.
(function () {
  'use strict';

  var ATTRIBUTE = 'data-shell-drag-region';
  var CLICKABLE_TAGS = ['A', 'BUTTON', 'INPUT', 'SELECT', 'TEXTAREA', 'LABEL', 'SUMMARY'];
  var CLICKABLE_ROLES = ['button', 'link', 'menuitem', 'tab', 'checkbox', 'radio', 'switch', 'option'];
  var LEFT_BUTTON = 0;

  function invoke(cmd) {
    var internals = window.__SHELL_INTERNALS__;
    if (!internals || typeof internals.invoke !== 'function') return;
    try {
      var pending = internals.invoke(cmd);
      if (pending && typeof pending.catch === 'function') pending.catch(function () {});
    } catch (_) {
      // A refused or failed call changes nothing for the page.
    }
  }

  // The attribute's value, or null when it is absent or not one of the known values.
  function regionValue(element) {
    var value = element.getAttribute(ATTRIBUTE);
    if (value === '' || value === 'true' || value === 'false' || value === 'deep') return value;
    return null;
  }

  // Controls keep their own presses: a press on one is never a window drag.
  function isClickable(element) {
    if (CLICKABLE_TAGS.indexOf(element.tagName) !== -1) return true;
    var editable = element.getAttribute('contenteditable');
    if (editable !== null && editable !== 'false') return true;
    var tabIndex = element.getAttribute('tabindex');
    if (tabIndex !== null && tabIndex !== '-1') return true;
    var role = element.getAttribute('role');
    return role !== null && CLICKABLE_ROLES.indexOf(role) !== -1;
  }

  // Walks the composed path from the innermost node outwards. "true" (or the empty value)
  // marks only the element itself; "deep" marks everything inside it; "false" opts out.
  function isDragRegion(event) {
    var path = event.composedPath();
    for (var i = 0; i < path.length; i++) {
      var node = path[i];
      if (!(node instanceof HTMLElement)) continue;
      var value = regionValue(node);
      if (value === null) {
        if (isClickable(node)) return false;
        continue;
      }
      if (value === 'false') return false;
      if (value === 'deep') return true;
      return i === 0;
    }
    return false;
  }

  // Where the second press of a double click happened, until its release.
  var doubleClickAt = null;

  document.addEventListener('mousedown', function (event) {
    if (event.button !== LEFT_BUTTON) return;
    if (event.detail === 1) {
      if (!isDragRegion(event)) return;
      event.preventDefault();
      event.stopImmediatePropagation();
      invoke('plugin:window|start_dragging');
    } else if (event.detail === 2) {
      doubleClickAt = isDragRegion(event) ? { x: event.clientX, y: event.clientY } : null;
    }
  });

  document.addEventListener('mouseup', function (event) {
    if (event.button !== LEFT_BUTTON || event.detail !== 2) return;
    var pressedAt = doubleClickAt;
    doubleClickAt = null;
    if (!pressedAt || pressedAt.x !== event.clientX || pressedAt.y !== event.clientY) return;
    if (isDragRegion(event)) invoke('plugin:window|internal_toggle_maximize');
  });
})();
