// The host's HTTP facility from the page of the real host: requests reach the demo back end
// through plugin:http, and a URL outside the allow-list fails before any connection.
import { test } from 'node:test';
import assert from 'node:assert/strict';
import net from 'node:net';
import { setTimeout as delay } from 'node:timers/promises';
import { withDesktop } from './harness.mjs';
import { hostCall } from './bridge.mjs';

async function bridgeReady(page, timeout = 30_000) {
  const deadline = Date.now() + timeout;
  for (;;) {
    const r = await hostCall(page, 'get_app_version', {}, { timeout: 2_000 }).catch(() => null);
    if (r?.ok) return;
    if (Date.now() > deadline) throw new Error('the page bridge never answered');
    await delay(200);
  }
}

// fetch + fetch_send + fetch_read_body to the end, as the page's httpFetch does it.
async function hostRequest(page, clientConfig) {
  const rid = await hostCall(page, 'plugin:http|fetch', { clientConfig });
  if (!rid.ok) return { stage: 'fetch', error: rid.error };
  const head = await hostCall(page, 'plugin:http|fetch_send', { rid: rid.value }, { timeout: 10_000 });
  if (!head.ok) return { stage: 'fetch_send', error: head.error };
  const parts = [];
  for (let reads = 0; reads < 1000; reads++) {
    const chunk = await hostCall(page, 'plugin:http|fetch_read_body', { rid: head.value.rid }, { timeout: 10_000 });
    if (!chunk.ok) return { stage: 'fetch_read_body', error: chunk.error };
    parts.push(Buffer.from(chunk.value.data, 'base64'));
    if (chunk.value.done) break;
  }
  return { head: head.value, body: Buffer.concat(parts) };
}

withDesktop((desk) => {
  test('a request from the page reaches the demo back end through the host and returns its body', { timeout: 90_000 }, async () => {
    const host = await desk.launchHost();
    await bridgeReady(host.page);

    const health = await hostRequest(host.page, {
      method: 'GET', url: `${desk.origin}/api/v3/health`, headers: [], data: null,
    });
    assert.equal(health.error, undefined, `health: ${health.stage}: ${health.error}`);
    assert.equal(health.head.status, 200);
    assert.equal(health.head.url, `${desk.origin}/api/v3/health`);
    assert.deepEqual(JSON.parse(health.body.toString('utf8')), { code: 0, msg: 'ok', data: { status: 'ok' } });

    const upload = Buffer.from([0, 255, 13, 10, 0, 1, 2, 3]);
    const echo = await hostRequest(host.page, {
      method: 'POST',
      url: `${desk.origin}/__test/echo?x=1`,
      headers: [['authorization', 'Bearer e2e-token'], ['content-type', 'application/octet-stream']],
      data: [...upload],
    });
    assert.equal(echo.error, undefined, `echo: ${echo.stage}: ${echo.error}`);
    assert.equal(echo.head.status, 200);
    const seen = JSON.parse(echo.body.toString('utf8'));
    const what = seen;
    assert.equal(what.method, 'POST');
    assert.equal(what.path, '/__test/echo');
    assert.equal(what.headers.authorization, 'Bearer e2e-token');
    assert.equal(what.bodyBytes, upload.length);
    assert.deepEqual(what.query, { x: '1' });
  });

  test('a URL outside the allow-list fails with the refusal text and opens no connection', { timeout: 90_000 }, async () => {
    // A loopback server that is not in the allow-list counts the connections it gets.
    let connections = 0;
    const server = net.createServer((socket) => {
      connections += 1;
      socket.destroy();
    });
    await new Promise((resolve) => server.listen(0, '127.0.0.1', resolve));
    const outside = `http://127.0.0.1:${server.address().port}/api/v3/health`;
    try {
      const host = await desk.launchHost();
      await bridgeReady(host.page);
      for (const url of ['https://evil.example/', outside, `${desk.origin.replace('http:', 'https:')}/api/v3/health`]) {
        const r = await hostRequest(host.page, { method: 'GET', url, headers: [], data: null });
        assert.deepEqual(r, { stage: 'fetch', error: `url not allowed on the configured scope: ${url}` }, url);
      }
      await delay(300);
      assert.equal(connections, 0, 'the refused request reached the server');
    } finally {
      await new Promise((resolve) => server.close(resolve));
    }
  });
});
