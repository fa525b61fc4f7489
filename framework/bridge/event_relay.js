// Isolated world of the main frame: delivers host events to the page's listeners.
(function () {
  'use strict';
  if (window.top !== window || !window.__quenmarEndpoint) return;
  window.__quenmarEndpoint.then(function (endpoint) {
    endpoint.hostEvent.connect(function (json) {
      document.dispatchEvent(new CustomEvent('quenmar-ipc-event', { detail: json }));
    });
  });
})();
