// Put into the application's index.html, the same for every program measured: reports the
// wall-clock time (performance.timeOrigin + performance.now(), in ms since the epoch) of
// DOMContentLoaded ("dcl") and of the first operation of the API appearing in the page
// ("rendered": Swagger UI's first ".opblock" element in the document; painting follows at
// the next frame) to the bench's server.
(function () {
  function report(kind) {
    fetch("/report", {method: "POST", body: JSON.stringify({
      kind: kind, epochMs: performance.timeOrigin + performance.now()})});
  }
  document.addEventListener("DOMContentLoaded", function () { report("dcl"); });
  var observer = new MutationObserver(function () {
    if (document.querySelector(".opblock")) {
      observer.disconnect();
      report("rendered");
    }
  });
  observer.observe(document.documentElement, {childList: true, subtree: true});
})();
