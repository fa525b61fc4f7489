// Isolated world of the main frame: relays the page's calls to the host and the answers back.
// The page never sees the channel object; it speaks through DOM events on its own document.
(function () {
  'use strict';
  if (window.top !== window) return;
  var pending = [];
  var endpoint = null;
  var ready;
  // Shared with the event relay; globals of this world are invisible to the page.
  window.__quenmarEndpoint = new Promise(function (resolve) { ready = resolve; });
  // Set by the host in front of this script: longer messages never reach it.
  var limit = window.__quenmarBridgeLimit;
  var tooLarge = window.__quenmarBridgeTooLarge;
  function refuse(detail) {
    var id = null;
    try {
      var msg = JSON.parse(detail);
      if (msg && typeof msg === 'object') id = msg.id;
    } catch (err) {
      return;
    }
    if (typeof id !== 'number' || !Number.isInteger(id)) return;
    document.dispatchEvent(new CustomEvent('quenmar-ipc-reply', {
      detail: JSON.stringify({ id: id, ok: false, error: tooLarge }),
    }));
  }
  function reply(json) {
    document.dispatchEvent(new CustomEvent('quenmar-ipc-reply', { detail: json }));
  }
  // A call answered while it ran brings its reply back as its own result.
  function invoke(detail) {
    endpoint.invoke(detail, function (json) { if (json) reply(json); });
  }
  document.addEventListener('quenmar-ipc', function (e) {
    if (typeof e.detail !== 'string') return;
    if (e.detail.length > limit) return refuse(e.detail);
    if (endpoint) invoke(e.detail); else pending.push(e.detail);
  });
  new QWebChannel(qt.webChannelTransport, function (channel) {
    endpoint = channel.objects.quenmar_ipc;
    endpoint.reply.connect(reply);
    ready(endpoint);
    pending.splice(0).forEach(invoke);
  });
})();
