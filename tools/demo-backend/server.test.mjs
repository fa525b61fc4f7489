// Run: node --test tools/demo-backend/
import { test, describe, before, after } from 'node:test';
import assert from 'node:assert/strict';
import { spawn } from 'node:child_process';
import { once } from 'node:events';
import http from 'node:http';
import { fileURLToPath } from 'node:url';

const SERVER = fileURLToPath(new URL('./server.mjs', import.meta.url));
const T = { timeout: 15_000 };

function run(args) {
  const proc = spawn(process.execPath, [SERVER, ...args], { stdio: ['ignore', 'pipe', 'pipe'] });
  let stdout = '';
  let stderr = '';
  proc.stdout.setEncoding('utf8').on('data', (d) => (stdout += d));
  proc.stderr.setEncoding('utf8').on('data', (d) => (stderr += d));
  const exited = once(proc, 'exit').then(([code, signal]) => ({ code, signal, stdout, stderr }));
  return { proc, exited, output: () => ({ stdout, stderr }) };
}

async function startServer(args = ['--port', '0']) {
  const r = run(args);
  const origin = await new Promise((resolve, reject) => {
    const timer = setTimeout(() => reject(new Error(`no listening line; stderr: ${r.output().stderr}`)), 5000);
    r.proc.stdout.on('data', () => {
      const m = /^demo-backend listening on (http:\/\/\S+)\n/m.exec(r.output().stdout);
      if (m) { clearTimeout(timer); resolve(m[1]); }
    });
    r.exited.then(({ code, stderr }) => { clearTimeout(timer); reject(new Error(`exited ${code}: ${stderr}`)); });
  });
  return { ...r, origin, stop: async () => { r.proc.kill('SIGTERM'); return r.exited; } };
}

describe('demo back end over HTTP', T, () => {
  let srv;
  before(async () => { srv = await startServer(); });
  after(async () => { await srv?.stop(); });

  const get = (path, init) => fetch(srv.origin + path, init);

  test('prints the exact listening line with the bound port', () => {
    assert.match(srv.output().stdout, /^demo-backend listening on http:\/\/127\.0\.0\.1:\d+\n$/);
  });

  test('GET /api/v3/health answers the ok envelope', async () => {
    const res = await get('/api/v3/health');
    assert.equal(res.status, 200);
    assert.match(res.headers.get('content-type'), /^application\/json/);
    assert.deepEqual(await res.json(), { code: 0, msg: 'ok', data: { status: 'ok' } });
  });

  test('anything else is a 404 JSON envelope', async () => {
    for (const [method, path] of [
      ['GET', '/'],
      ['GET', '/api/v3/nope'],
      ['GET', '/api/v3/health/'],
      ['GET', '/API/V3/HEALTH'],
      ['POST', '/api/v3/health'],
      ['DELETE', '/api/v3/health'],
      ['GET', '/__test/unknown'],
    ]) {
      const res = await get(path, { method });
      assert.equal(res.status, 404, `${method} ${path}`);
      assert.deepEqual(await res.json(), { code: 404, msg: 'not found' }, `${method} ${path}`);
    }
  });

  test('CORS echoes only allowed origins, never "*"', async () => {
    const cases = [
      ['quenmar://localhost', true],
      ['http://127.0.0.1:5173', true],
      ['http://localhost:4173', true],
      ['http://localhost', true],
      ['https://evil.example', false],
      ['quenmar://localhost.evil', false],
      ['quenmar://evil', false],
      ['https://localhost:5173', false],
      ['http://127.0.0.1.nip.io:80', false],
      ['http://localhost:5173.evil.example', false],
      ['null', false],
    ];
    for (const [origin, allowed] of cases) {
      const res = await get('/api/v3/health', { headers: { Origin: origin } });
      assert.equal(res.status, 200, origin);
      assert.equal(res.headers.get('access-control-allow-origin'), allowed ? origin : null, origin);
      assert.match(res.headers.get('vary') ?? '', /Origin/, origin);
    }
    const noOrigin = await get('/api/v3/health');
    assert.equal(noOrigin.headers.get('access-control-allow-origin'), null);
  });

  test('preflight grants the methods and headers to an allowed origin only', async () => {
    const preflight = (origin) => get('/api/v3/anything', {
      method: 'OPTIONS',
      headers: {
        Origin: origin,
        'Access-Control-Request-Method': 'PUT',
        'Access-Control-Request-Headers': 'authorization,content-type',
      },
    });
    const ok = await preflight('quenmar://localhost');
    assert.equal(ok.status, 204);
    assert.equal(ok.headers.get('access-control-allow-origin'), 'quenmar://localhost');
    const methods = ok.headers.get('access-control-allow-methods').split(/,\s*/).sort();
    assert.deepEqual(methods, ['DELETE', 'GET', 'POST', 'PUT']);
    const headers = ok.headers.get('access-control-allow-headers').toLowerCase().split(/,\s*/).sort();
    assert.deepEqual(headers, ['authorization', 'content-type']);

    const refused = await preflight('https://evil.example');
    assert.notEqual(refused.status, 204);
    assert.equal(refused.headers.get('access-control-allow-origin'), null);
    assert.equal(refused.headers.get('access-control-allow-methods'), null);
  });

  test('GET /test/frame.html is an HTML page with an inline script', async () => {
    const res = await get('/test/frame.html');
    assert.equal(res.status, 200);
    assert.match(res.headers.get('content-type'), /^text\/html/);
    const html = await res.text();
    assert.match(html, /<script>[\s\S]+<\/script>/);
  });

  test('journal records requests without the credential and can be cleared', async () => {
    assert.equal((await get('/__test/journal', { method: 'DELETE' })).status, 200);
    await get('/api/v3/health?a=1&b=x&b=y', { headers: { Authorization: 'Bearer s3cr3t-token' } });
    await get('/api/v3/items', {
      method: 'POST',
      headers: { 'Content-Type': 'application/json' },
      body: JSON.stringify({ name: '名称' }),
    });

    const res = await get('/__test/journal');
    const { code, data } = await res.json();
    assert.equal(code, 0);
    assert.equal(data.length, 2, 'journal reads and clears are not themselves journaled');
    const [first, second] = data;
    assert.equal(first.method, 'GET');
    assert.equal(first.path, '/api/v3/health');
    assert.deepEqual(first.query, { a: '1', b: ['x', 'y'] });
    assert.ok('authorization' in first.headers, 'the header is listed');
    assert.doesNotMatch(JSON.stringify(data), /s3cr3t/);
    assert.equal(first.body, null);
    assert.equal(second.method, 'POST');
    assert.equal(second.path, '/api/v3/items');
    assert.deepEqual(JSON.parse(second.body), { name: '名称' });
    assert.equal(second.headers['content-type'], 'application/json');

    const cleared = await (await get('/__test/journal', { method: 'DELETE' })).json();
    assert.deepEqual(cleared, { code: 0, msg: 'ok', data: { cleared: 2 } });
    assert.deepEqual((await (await get('/__test/journal')).json()).data, []);
  });

  test('an oversized body is refused', async () => {
    const res = await get('/api/v3/items', { method: 'POST', body: 'x'.repeat((1 << 20) + 1) });
    assert.equal(res.status, 413);
  });
});

describe('demo back end: login, session, uploads and test controls', T, () => {
  let srv;
  before(async () => { srv = await startServer(); });
  after(async () => { await srv?.stop(); });

  const call = async (method, path, { json, token, headers = {}, body } = {}) => {
    const res = await fetch(srv.origin + path, {
      method,
      headers: {
        ...(json !== undefined ? { 'Content-Type': 'application/json' } : {}),
        ...(token ? { Authorization: `Bearer ${token}` } : {}),
        ...headers,
      },
      body: json !== undefined ? JSON.stringify(json) : body,
    });
    const text = await res.text();
    let parsed = null;
    try { parsed = JSON.parse(text); } catch { /* not JSON */ }
    return { status: res.status, json: parsed, text, headers: res.headers };
  };
  const reset = () => call('POST', '/__test/reset');

  async function qrLogin(phone) {
    const start = await call('POST', '/api/v3/auth/desktop-login/start', { json: { DeviceName: 'Quenmar', Platform: 'desktop' } });
    assert.equal(start.status, 200);
    const { sessionId, pollKey } = start.json.data;
    const approved = await call('POST', '/__test/qr/approve', { json: { sessionId, phone } });
    assert.equal(approved.status, 200, approved.text);
    const status = await call('GET', `/api/v3/auth/desktop-login/status?sessionId=${sessionId}&pollKey=${pollKey}`);
    assert.equal(status.json.data.status, 'approved');
    return status.json.data.token;
  }

  test('desktop QR login: start, waiting, approved with a token, then expired sessions stay expired', async () => {
    await reset();
    const start = await call('POST', '/api/v3/auth/desktop-login/start', { json: { DeviceName: 'Quenmar', Platform: 'desktop' } });
    const { sessionId, pollKey, qrPayload, expiresAt } = start.json.data;
    assert.match(sessionId, /^[0-9a-f]{32}$/);
    assert.match(pollKey, /^[0-9a-f]{32}$/);
    assert.equal(qrPayload, `${srv.origin}/qr/approve?sessionId=${sessionId}`);
    const lifetime = Date.parse(expiresAt) - Date.now();
    assert.ok(lifetime > 110_000 && lifetime <= 120_000, `lifetime ${lifetime}`);

    const statusPath = `/api/v3/auth/desktop-login/status?sessionId=${sessionId}&pollKey=${pollKey}`;
    assert.deepEqual((await call('GET', statusPath)).json.data, { status: 'pending' });
    assert.equal((await call('GET', `/api/v3/auth/desktop-login/status?sessionId=${sessionId}&pollKey=wrong`)).status, 403);
    assert.equal((await call('GET', `/api/v3/auth/desktop-login/status?sessionId=nope&pollKey=${pollKey}`)).status, 404);

    assert.equal((await call('POST', '/__test/qr/approve', { json: { sessionId } })).status, 200);
    const approved = (await call('GET', statusPath)).json.data;
    assert.equal(approved.status, 'approved');
    assert.match(approved.token, /^[0-9a-f]{48}$/);
    assert.equal((await call('GET', statusPath)).json.data.token, approved.token, 'every poll sees the same token');

    const other = (await call('POST', '/api/v3/auth/desktop-login/start')).json.data;
    assert.equal((await call('POST', '/__test/qr/expire', { json: { sessionId: other.sessionId } })).status, 200);
    const expiredPath = `/api/v3/auth/desktop-login/status?sessionId=${other.sessionId}&pollKey=${other.pollKey}`;
    assert.deepEqual((await call('GET', expiredPath)).json.data, { status: 'expired' });
    assert.equal((await call('POST', '/__test/qr/approve', { json: { sessionId: other.sessionId } })).status, 410);
    assert.deepEqual((await call('GET', expiredPath)).json.data, { status: 'expired' });
  });

  test('the approve page a phone opens confirms the login with its button', async () => {
    await reset();
    const { sessionId, pollKey, qrPayload } = (await call('POST', '/api/v3/auth/desktop-login/start')).json.data;
    const page = await call('GET', new URL(qrPayload).pathname + new URL(qrPayload).search);
    assert.equal(page.status, 200);
    assert.match(page.headers.get('content-type'), /^text\/html/);
    assert.match(page.text, /<form method="post" action="\/qr\/approve">/);
    assert.match(page.text, /<button type="submit">确认登录<\/button>/);
    for (const phone of ['13800000001', '13800000002', '13800000003', '13800000004']) assert.ok(page.text.includes(`value="${phone}"`));

    const form = new URLSearchParams({ sessionId, phone: '13800000004' }).toString();
    const done = await call('POST', '/qr/approve', { body: form, headers: { 'Content-Type': 'application/x-www-form-urlencoded' } });
    assert.equal(done.status, 200);
    assert.match(done.text, /已确认登录/);
    const { token } = (await call('GET', `/api/v3/auth/desktop-login/status?sessionId=${sessionId}&pollKey=${pollKey}`)).json.data;
    assert.deepEqual((await call('GET', '/api/v3/auth/my-roles', { token })).json.data, ['platform_admin']);
    assert.equal((await call('GET', '/qr/approve?sessionId=unknown')).status, 404);
  });

  test('one seeded user per role: session and roles follow the token, logout ends it', async () => {
    await reset();
    for (const [phone, role] of [
      ['13800000001', 'station_master'],
      ['13800000002', 'community_manager'],
      ['13800000003', 'region_operator'],
      ['13800000004', 'platform_admin'],
    ]) {
      const token = await qrLogin(phone);
      const session = await call('GET', '/api/v3/session', { token });
      assert.equal(session.status, 200, role);
      assert.equal(session.json.data.user.phone, phone, role);
      assert.ok(session.json.data.user.nickname, role);
      assert.ok(!('password' in session.json.data.user), role);
      assert.deepEqual((await call('GET', '/api/v3/auth/my-roles', { token })).json.data, [role]);
      assert.deepEqual((await call('POST', '/api/v3/auth/logout', { token })).json, { code: 0, msg: 'ok', data: true });
      assert.equal((await call('GET', '/api/v3/session', { token })).status, 401, role);
    }
    const station = await call('GET', '/api/v3/session', { token: await qrLogin('13800000001') });
    assert.equal(station.json.data.user.stationId, 101);
    assert.equal(station.json.data.user.stationName, '东湖一号站');
  });

  test('session, roles and logout without a valid token answer 401 with the UNAUTHORIZED code', async () => {
    for (const [method, path] of [['GET', '/api/v3/session'], ['GET', '/api/v3/auth/my-roles'], ['POST', '/api/v3/auth/logout']]) {
      for (const token of [undefined, 'forged']) {
        const res = await call(method, path, { token });
        assert.equal(res.status, 401, `${path} ${token}`);
        assert.equal(res.json.errorCode, 'UNAUTHORIZED');
      }
    }
  });

  test('admin login: bad credentials are 400 or 403 with a msg, never 401', async () => {
    for (const [body, status, msg] of [
      [undefined, 400, '请输入手机号和密码'],
      [{ phone: '13800000004' }, 400, '请输入手机号和密码'],
      [{ phone: '', password: 'x' }, 400, '请输入手机号和密码'],
      [{ phone: '13800000004', password: 'wrong' }, 400, '手机号或密码错误'],
      [{ phone: '13900000000', password: 'admin123' }, 400, '手机号或密码错误'],
      [{ phone: '13800000001', password: 'station123' }, 403, '该账号不是管理员'],
    ]) {
      const res = await call('POST', '/api/v3/auth/admin-login', { json: body });
      assert.equal(res.status, status, JSON.stringify(body));
      assert.equal(res.json.msg, msg, JSON.stringify(body));
    }
    const res = await call('POST', '/api/v3/auth/admin-login', { json: { phone: '13800000004', password: 'admin123' } });
    assert.equal(res.status, 200);
    assert.deepEqual((await call('GET', '/api/v3/auth/my-roles', { token: res.json.data.token })).json.data, ['platform_admin']);
  });

  test('an uploaded image is stored byte for byte and served back', async () => {
    const token = await qrLogin('13800000001');
    const image = Buffer.from([0x89, 0x50, 0x4e, 0x47, 0x0d, 0x0a, 0x1a, 0x0a, 0x00, 0xff, 0x2d, 0x2d]);
    const multipart = (boundary, type, bytes) => Buffer.concat([
      Buffer.from(`--${boundary}\r\nContent-Disposition: form-data; name="category"\r\n\r\nchat_message\r\n` +
        `--${boundary}\r\nContent-Disposition: form-data; name="file"; filename="a.png"\r\nContent-Type: ${type}\r\n\r\n`),
      bytes,
      Buffer.from(`\r\n--${boundary}--\r\n`),
    ]);
    const post = (body, { boundary = '----FormBoundaryabc', auth = token } = {}) => call('POST', '/api/v3/system/upload-image', {
      token: auth,
      headers: { 'Content-Type': `multipart/form-data; boundary=${boundary}` },
      body,
    });

    const res = await post(multipart('----FormBoundaryabc', 'image/png', image));
    assert.equal(res.status, 200, res.text);
    assert.match(res.json.data.url, /^\/uploads\/chat_message\/[0-9a-f]{16}\.png$/);
    const served = await fetch(srv.origin + res.json.data.url);
    assert.equal(served.status, 200);
    assert.equal(served.headers.get('content-type'), 'image/png');
    assert.deepEqual(Buffer.from(await served.arrayBuffer()), image);

    const html = await post(multipart('----FormBoundaryabc', 'text/html', Buffer.from('<script>x</script>')));
    const servedHtml = await fetch(srv.origin + html.json.data.url);
    assert.equal(servedHtml.headers.get('content-type'), 'application/octet-stream');
    assert.equal(servedHtml.headers.get('x-content-type-options'), 'nosniff');

    assert.equal((await post(multipart('----FormBoundaryabc', 'image/png', image), { auth: null })).status, 401);
    assert.equal((await post(Buffer.from('garbage'))).status, 400);
    assert.equal((await post(multipart('----Other', 'image/png', image))).status, 400);
    assert.equal((await fetch(`${srv.origin}/uploads/chat_message/none.png`)).status, 404);
  });

  test('faults: a scripted sequence per path of statuses, a delay and a dropped connection, then normal answers', async () => {
    await reset();
    const script = await call('POST', '/__test/faults', {
      json: { path: '/api/v3/health', steps: [503, { status: 400, json: { code: 7, msg: 'scripted' } }, { drop: true }, { delayMs: 300 }] },
    });
    assert.equal(script.status, 200, script.text);

    // A preflight does not consume a step.
    const preflight = await call('OPTIONS', '/api/v3/health', {
      headers: { Origin: 'http://127.0.0.1:5173', 'Access-Control-Request-Method': 'GET' },
    });
    assert.equal(preflight.status, 204);

    assert.deepEqual(await call('GET', '/api/v3/health').then((r) => [r.status, r.json]), [503, { code: 503, msg: 'injected 503' }]);
    assert.deepEqual(await call('GET', '/api/v3/health').then((r) => [r.status, r.json]), [400, { code: 7, msg: 'scripted' }]);
    await assert.rejects(call('GET', '/api/v3/health'), /fetch failed/);
    const started = Date.now();
    assert.equal((await call('GET', '/api/v3/health')).status, 200);
    assert.ok(Date.now() - started >= 290, 'the delay was applied');
    assert.equal((await call('GET', '/api/v3/health')).status, 200);
    assert.deepEqual((await call('GET', '/__test/faults')).json.data, {});

    const journal = (await call('GET', '/__test/journal')).json.data.filter((e) => e.method === 'GET');
    assert.equal(journal.length, 5, 'each attempt is journaled');

    // A method's own script, and the bad scripts refused.
    await call('POST', '/__test/faults', { json: { method: 'post', path: '/api/v3/auth/logout', steps: [500] } });
    assert.equal((await call('GET', '/api/v3/auth/logout')).status, 404);
    assert.equal((await call('POST', '/api/v3/auth/logout')).status, 500);
    for (const bad of [{ path: 'x', steps: [] }, { path: '/a', steps: [99] }, { path: '/a', steps: [{ json: {} }] }, { path: '/a' }]) {
      assert.equal((await call('POST', '/__test/faults', { json: bad })).status, 400, JSON.stringify(bad));
    }
    await call('POST', '/__test/faults', { json: { path: '/api/v3/health', steps: [500, 500] } });
    await call('DELETE', '/__test/faults');
    assert.equal((await call('GET', '/api/v3/health')).status, 200);
  });

  test('echo answers what arrived, the credential included', async () => {
    for (const method of ['GET', 'POST', 'PUT', 'DELETE']) {
      const body = method === 'GET' ? undefined : 'héllo';
      const res = await call(method, '/__test/echo?a=1&b=x+y', { token: 'tok-echo', body, headers: { 'X-Probe': 'p' } });
      assert.equal(res.status, 200);
      assert.equal(res.json.method, method);
      assert.equal(res.json.path, '/__test/echo');
      assert.deepEqual(res.json.query, { a: '1', b: 'x y' });
      assert.equal(res.json.headers.authorization, 'Bearer tok-echo');
      assert.equal(res.json.headers['x-probe'], 'p');
      assert.equal(res.json.bodyBytes, body === undefined ? 0 : 6);
    }
  });
});

describe('demo back end process', T, () => {
  test('bad arguments: message on stderr, exit code 2, nothing served', async () => {
    for (const args of [
      ['--port', 'abc'],
      ['--port', '70000'],
      ['--port', '-1'],
      ['--port'],
      ['--port='],
      ['--host'],
      ['--host', ''],
      ['--bogus'],
      ['8787'],
    ]) {
      const { code, stdout, stderr } = await run(args).exited;
      assert.equal(code, 2, `args ${JSON.stringify(args)}`);
      assert.equal(stdout, '', `args ${JSON.stringify(args)}`);
      assert.match(stderr, /demo-backend: .+\n/, `args ${JSON.stringify(args)}`);
    }
  });

  test('--host and --port are honoured, = form included', async () => {
    const srv = await startServer(['--host=127.0.0.1', '--port=0']);
    try {
      assert.match(srv.origin, /^http:\/\/127\.0\.0\.1:\d+$/);
      assert.equal((await fetch(`${srv.origin}/api/v3/health`)).status, 200);
    } finally {
      await srv.stop();
    }
  });

  test('a port already in use is reported, not a stack trace', async () => {
    const first = await startServer();
    try {
      const port = new URL(first.origin).port;
      const { code, stderr } = await run(['--port', port]).exited;
      assert.equal(code, 1);
      assert.match(stderr, /cannot listen on 127\.0\.0\.1:\d+/);
    } finally {
      await first.stop();
    }
  });

  test('SIGTERM and SIGINT exit cleanly, even with a keep-alive client connected', async () => {
    for (const signal of ['SIGTERM', 'SIGINT']) {
      const srv = await startServer();
      const agent = new http.Agent({ keepAlive: true });
      await new Promise((resolve, reject) => {
        http.get(`${srv.origin}/api/v3/health`, { agent }, (res) => { res.resume(); res.on('end', resolve); }).on('error', reject);
      });
      const started = Date.now();
      srv.proc.kill(signal);
      const { code } = await srv.exited;
      agent.destroy();
      assert.equal(code, 0, signal);
      assert.ok(Date.now() - started < 1500, `${signal} exit took ${Date.now() - started} ms`);
    }
  });
});
