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
