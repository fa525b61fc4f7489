// Endpoints that exist only for the test tiers. Requests under /__test/ are not journaled.

// A page from the back end's origin, for tests that embed a frame from another origin
// in the application and check what that frame can and cannot reach.
const FRAME_HTML = `<!doctype html>
<html lang="en">
<head><meta charset="utf-8"><title>demo-backend test frame</title></head>
<body>
<p id="status">test frame</p>
<script>
  (function () {
    var report = {
      source: 'demo-backend-test-frame',
      origin: location.origin,
      hasQt: typeof window.qt !== 'undefined',
      hasQWebChannel: typeof window.QWebChannel !== 'undefined',
    };
    window.__testFrame = report;
    document.getElementById('status').textContent = 'test frame ready';
    if (window.parent !== window) window.parent.postMessage(report, '*');
  })();
</script>
</body>
</html>
`;

export default [
  {
    method: 'GET',
    path: '/test/frame.html',
    handler: () => ({ status: 200, html: FRAME_HTML }),
  },
  {
    method: 'GET',
    path: '/__test/journal',
    handler: ({ journal }) => ({ status: 200, json: { code: 0, msg: 'ok', data: journal.list() } }),
  },
  {
    method: 'DELETE',
    path: '/__test/journal',
    handler: ({ journal }) => ({ status: 200, json: { code: 0, msg: 'ok', data: { cleared: journal.clear() } } }),
  },
];
