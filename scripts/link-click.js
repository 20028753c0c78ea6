// Hands clicks on external links that would open a new window ("_blank", or with Control
// or Shift held) to the opener instead of the web view.
(function () {
  var externalSchemes = ['http:', 'https:', 'mailto:', 'tel:'];

  function linkOnPath(event) {
    var path = event.composedPath();
    for (var i = 0; i < path.length; i++) {
      var node = path[i];
      if (node && typeof node.nodeName === 'string' && node.nodeName.toUpperCase() === 'A') return node;
    }
    return null;
  }

  // Bubbling phase on window: the page's own handlers on the element and the document
  // run first and may cancel the click.
  window.addEventListener('click', function (event) {
    if (event.defaultPrevented || event.button !== 0 || event.metaKey || event.altKey) return;
    var link = linkOnPath(event);
    if (!link || !link.href) return;
    if (!(link.target === '_blank' || event.ctrlKey || event.shiftKey)) return;
    var url;
    try {
      url = new URL(link.href);
    } catch (e) {
      return;
    }
    if (externalSchemes.indexOf(url.protocol) === -1) return;
    event.preventDefault();
    window.__SHELL_INTERNALS__.invoke('plugin:opener|open_url', { url: url.href });
  });
})();
