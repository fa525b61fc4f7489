// Endpoints that exist only for the test tiers. Requests under /__test/ are not
// journaled and never meet an injected fault.
import { FaultScriptError } from '../faults.mjs';
import { MisbehaveError } from '../misbehave.mjs';
import { expireQr, qrSession, resetState, rowControls } from '../state.mjs';
import { approve } from './auth.mjs';
import { fail, jsonObject, ok } from './reply.mjs';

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

// What arrived, credential included: the host's tests check what its HTTP facility sent.
function echo({ req, url, query, raw }) {
  return {
    status: 200,
    json: { method: req.method, path: url.pathname, query, headers: req.headers, bodyBytes: raw.length },
  };
}

function qrControl(body, act) {
  const { sessionId, phone = '13800000001' } = jsonObject(body) ?? {};
  const session = typeof sessionId === 'string' ? qrSession(sessionId) : null;
  if (session === null) return fail(404, '登录会话不存在');
  return act(session, phone);
}

export default [
  ...['GET', 'POST', 'PUT', 'DELETE'].map((method) => ({ method, path: '/__test/echo', handler: echo })),
  {
    // Body: { sessionId, phone? } (default: the station master).
    method: 'POST',
    path: '/__test/qr/approve',
    handler: ({ body }) =>
      qrControl(body, (session, phone) => {
        const { status, text } = approve(session.sessionId, phone);
        return status === 200 ? ok({ status: 'approved' }) : fail(status, text);
      }),
  },
  {
    method: 'POST',
    path: '/__test/qr/expire',
    handler: ({ body }) =>
      qrControl(body, (session) => {
        expireQr(session);
        return ok({ status: 'expired' });
      }),
  },
  {
    // Body: { path, method?, steps: [503, { delayMs: 2000 }, { drop: true }, { status: 400, json: {...} }] }.
    method: 'POST',
    path: '/__test/faults',
    handler: ({ body, faults }) => {
      const script = jsonObject(body);
      if (script === null) return fail(400, 'body must be a JSON object');
      try {
        faults.set(script);
      } catch (error) {
        if (error instanceof FaultScriptError) return fail(400, error.message);
        throw error;
      }
      return ok(faults.list());
    },
  },
  {
    method: 'GET',
    path: '/__test/faults',
    handler: ({ faults }) => ok(faults.list()),
  },
  {
    method: 'DELETE',
    path: '/__test/faults',
    handler: ({ faults }) => {
      faults.clear();
      return ok(true);
    },
  },
  {
    // Body: { mode: 'shape' | 'slow' | 'gone' | 'off', paths?: ['/api/v3/x', '/api/v3/y/*'], method?,
    //   seed?, field?, mutation?, delayMs? (slow, default 2000), gone?: 'drop' | 'html502' | 'text200' }.
    // Without paths every /api/ answer misbehaves. The reply is the setting in force.
    method: 'POST',
    path: '/__test/misbehave',
    handler: ({ body, faults }) => {
      const setting = jsonObject(body);
      if (setting === null) return fail(400, 'body must be a JSON object');
      try {
        return ok(faults.misbehaviour.set(setting));
      } catch (error) {
        if (error instanceof MisbehaveError) return fail(400, error.message);
        throw error;
      }
    },
  },
  {
    // The setting in force and what it did to each answer since it was set (field and mutation, kind, delay).
    method: 'GET',
    path: '/__test/misbehave',
    handler: ({ faults }) => ok({ setting: faults.misbehaviour.setting(), applied: faults.misbehaviour.applied() }),
  },
  {
    // Body: { shape: 'plain' | 'full' }: the order, inbox and conversation lists send their rows
    // without targetKind and sceneKey (plain) or with them (full, the default).
    method: 'POST',
    path: '/__test/rows',
    handler: ({ body }) => {
      const { shape } = jsonObject(body) ?? {};
      if (shape !== 'plain' && shape !== 'full') return fail(400, 'shape must be "plain" or "full"');
      rowControls().plain = shape === 'plain';
      return ok({ shape });
    },
  },
  {
    // Forgets tokens, login sessions, uploads, faults and the misbehaving mode, the journal and the row shape.
    method: 'POST',
    path: '/__test/reset',
    handler: ({ faults, journal }) => {
      resetState();
      faults.clear();
      journal.clear();
      return ok(true);
    },
  },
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
