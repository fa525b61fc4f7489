// Run: node --test tools/demo-backend/
import { after, before, describe, test } from 'node:test';
import assert from 'node:assert/strict';
import { spawn } from 'node:child_process';
import { once } from 'node:events';
import { fileURLToPath } from 'node:url';

const SERVER = fileURLToPath(new URL('./server.mjs', import.meta.url));
const T = { timeout: 15_000 };

let proc;
let origin;
let token;

const post = (path, body, headers = {}) =>
  fetch(origin + path, { method: 'POST', headers: { 'Content-Type': 'application/json', ...headers }, body: JSON.stringify(body ?? {}) }).then((r) => r.json());
const get = (path) => fetch(origin + path, { headers: { Authorization: `Bearer ${token}` } }).then((r) => r.json());

async function stationToken() {
  const start = (await post('/api/v3/auth/desktop-login/start', {})).data;
  await post('/__test/qr/approve', { sessionId: start.sessionId });
  const status = await fetch(`${origin}/api/v3/auth/desktop-login/status?sessionId=${start.sessionId}&pollKey=${start.pollKey}`).then((r) => r.json());
  return status.data.token;
}

/** Opens the stream and collects its text until closed. */
async function openStream(query = `?token=${token}`) {
  const controller = new AbortController();
  const response = await fetch(`${origin}/api/v3/notification-stream${query}`, { headers: { Origin: 'quenmar://localhost' }, signal: controller.signal });
  const reader = response.body.getReader();
  const out = { response, text: '', ended: false };
  out.done = (async () => {
    try {
      for (;;) {
        const { value, done } = await reader.read();
        if (done) break;
        out.text += new TextDecoder().decode(value);
      }
    } catch {
      // Aborted by the test.
    }
    out.ended = true;
  })();
  out.close = () => controller.abort();
  return out;
}

const until = async (check, ms = 3000) => {
  const end = Date.now() + ms;
  while (!check()) {
    if (Date.now() > end) throw new Error('timed out');
    await new Promise((r) => setTimeout(r, 20));
  }
};

before(async () => {
  proc = spawn(process.execPath, [SERVER, '--port', '0'], { stdio: ['ignore', 'pipe', 'inherit'] });
  origin = await new Promise((resolve) => proc.stdout.on('data', (d) => {
    const m = /listening on (http:\/\/\S+)/.exec(String(d));
    if (m) resolve(m[1]);
  }));
  token = await stationToken();
});
after(async () => {
  proc.kill('SIGTERM');
  await once(proc, 'exit');
});

describe('notification stream', T, () => {
  test('a stream without a known token is refused with 401', T, async () => {
    for (const query of ['', '?token=', '?token=nope']) {
      const response = await fetch(`${origin}/api/v3/notification-stream${query}`);
      assert.equal(response.status, 401, query);
      assert.equal((await response.json()).errorCode, 'UNAUTHORIZED');
    }
  });

  test('opens as an event stream for the app origin, delivers pushed events by name, and the fallback finds them', T, async () => {
    const s = await openStream();
    try {
      assert.equal(s.response.status, 200);
      assert.equal(s.response.headers.get('content-type'), 'text/event-stream; charset=utf-8');
      assert.equal(s.response.headers.get('access-control-allow-origin'), 'quenmar://localhost');
      await until(() => s.text.includes(': connected'));
      const order = (await post('/__test/stream/push', { event: 'new_order', persist: 'order' })).data;
      const inbox = (await post('/__test/stream/push', { event: 'notification', persist: 'inbox', data: { title: '审核通过' } })).data;
      const chat = (await post('/__test/stream/push', { event: 'chat', persist: 'chat', data: { content: '在吗' } })).data;
      await post('/__test/stream/push', { raw: 'ping' });
      assert.deepEqual([order.delivered, inbox.delivered, chat.delivered], [1, 1, 1]);
      await until(() => s.text.includes('data: ping'));
      const frames = s.text.split('\n\n').filter((f) => f.startsWith('event:'));
      assert.deepEqual(frames.map((f) => f.split('\n')[0]), ['event: new_order', 'event: notification', 'event: chat']);
      assert.deepEqual(JSON.parse(frames[0].split('\n')[1].slice('data: '.length)), order.payload);
      assert.match(order.payload.content, /^您有一个新订单「.+」待接单$/);

      const pending = (await get('/api/v3/orders?status=pending&relation=seller&pageSize=20')).data;
      assert.equal(pending.list[0].id, order.payload.targetId);
      const unread = (await get('/api/v3/messages?isRead=false&page=1&pageSize=50')).data;
      assert.equal(unread.items[0].id, inbox.payload.notificationId);
      assert.equal(unread.totalCount, unread.items.length);
      const conversation = (await get('/api/v3/chat/conversations')).data.items[0];
      assert.equal(conversation.lastMessageId, chat.payload.messageId);
      assert.equal((await get('/api/v3/messages/unread-count')).data.count, unread.totalCount);
    } finally {
      s.close();
    }
  });

  test('drop closes open streams and refuses the next attempts; stall holds an attempt without an answer', T, async () => {
    const s = await openStream();
    await until(() => s.text.includes(': connected'));
    assert.equal((await post('/__test/stream/drop', { refuse: 1 })).data.dropped, 1);
    await until(() => s.ended);
    assert.equal((await fetch(`${origin}/api/v3/notification-stream?token=${token}`)).status, 503);

    await post('/__test/stream/stall', { count: 1 });
    const controller = new AbortController();
    const attempt = fetch(`${origin}/api/v3/notification-stream?token=${token}`, { signal: controller.signal }).then(() => 'answered', () => 'aborted');
    const raced = await Promise.race([attempt, new Promise((r) => setTimeout(() => r('waiting'), 500))]);
    controller.abort();
    assert.equal(raced, 'waiting');
    const journal = (await fetch(`${origin}/__test/journal`).then((r) => r.json())).data;
    const streams = journal.filter((e) => e.path === '/api/v3/notification-stream');
    assert.ok(streams.every((e) => !JSON.stringify(e).includes(token)), 'the journal never holds the stream token');
  });
});

describe('endpoints with seeded data', T, () => {
  test('an id stays one path segment: an encoded slash names no other endpoint', T, async () => {
    const { id } = (await get('/api/v3/orders?status=pending')).data.list.at(-1);
    const res = await fetch(`${origin}/api/v3/orders/${id}%2Fcancel/accept`, { method: 'POST', headers: { Authorization: `Bearer ${token}` } });
    assert.equal(res.status, 404);
    assert.equal((await get(`/api/v3/orders/${id}`)).data.status, 'pending');
  });

  test('the station master has enough seeded data to page through', T, async () => {
    const messages = (await get('/api/v3/messages')).data.totalCount;
    const unread = (await get('/api/v3/messages?isRead=false')).data.totalCount;
    const orders = (await get('/api/v3/orders')).data.total;
    const pending = (await get('/api/v3/orders?status=pending&relation=seller')).data.total;
    const { items: conversations } = (await get('/api/v3/chat/conversations')).data;
    assert.ok(messages >= 60 && unread > 0 && unread < messages, `${unread} of ${messages} unread`);
    assert.ok(orders >= 25 && pending >= 21 && pending < orders, `${pending} of ${orders} pending`);
    assert.equal(conversations.length, 12);
    assert.equal(new Set((await get('/api/v3/orders?pageSize=100')).data.list.map((o) => o.status)).size >= 4, true, 'mixed statuses');
    assert.equal((await get('/api/v3/messages/unread-count')).data.count, unread);
    const overview = (await get('/api/v3/station/overview')).data;
    assert.equal(overview.pendingCount, pending);
    const entrust = (await get('/api/v3/entrust-orders/manage?stationId=101&page=1&pageSize=100')).data.items;
    const open = entrust.filter((e) => ['paid', 'purchasing', 'purchased'].includes(e.status)).length;
    assert.ok(open > 0 && open < entrust.length, `${open} of ${entrust.length} entrust orders open`);
    assert.equal(overview.entrustPaidCount + overview.entrustPurchasingCount + overview.entrustPurchasedCount, open);
  });

  test('pages do not overlap, cover the whole list, and report its total', T, async () => {
    const cases = [
      ['/api/v3/messages?', 20, (d) => [d.items, d.totalCount]],
      ['/api/v3/messages?', 50, (d) => [d.items, d.totalCount]],
      ['/api/v3/messages?isRead=false&', 8, (d) => [d.items, d.totalCount]],
      ['/api/v3/orders?', 20, (d) => [d.list, d.total]],
      ['/api/v3/orders?status=pending&relation=seller&', 20, (d) => [d.list, d.total]],
    ];
    for (const [base, pageSize, read] of cases) {
      const what = `${base}pageSize=${pageSize}`;
      const seen = [];
      let total = null;
      let pages = 0;
      for (let page = 1; ; page++) {
        const data = (await get(`${base}page=${page}&pageSize=${pageSize}`)).data;
        const [rows, count] = read(data);
        assert.deepEqual([data.page, data.pageSize], [page, pageSize], what);
        total ??= count;
        assert.equal(count, total, `${what}: the total is the same on every page`);
        if (rows.length === 0) break;
        assert.ok(rows.length <= pageSize, what);
        seen.push(...rows.map((r) => r.id));
        pages++;
      }
      assert.ok(pages > 1, `${what}: more than one page`);
      assert.equal(new Set(seen).size, seen.length, `${what}: no row on two pages`);
      assert.equal(seen.length, total, `${what}: the pages hold the total`);
      assert.equal(pages, Math.ceil(total / pageSize), what);
    }
    const first = (await get('/api/v3/messages?page=1&pageSize=20')).data.items;
    assert.ok(first.every((m, i) => i === 0 || Date.parse(first[i - 1].createdAt) >= Date.parse(m.createdAt)), 'newest first');
  });

  test('accepting a pending order changes its status and the pending counter, once', T, async () => {
    const { id } = (await get('/api/v3/orders?status=pending')).data.list[0];
    const before = (await get('/api/v3/station/overview')).data.pendingCount;
    const accept = () => fetch(`${origin}/api/v3/orders/${id}/accept`, { method: 'POST', headers: { Authorization: `Bearer ${token}` } });
    assert.equal((await accept()).status, 200);
    assert.equal((await get(`/api/v3/orders/${id}`)).data.status, 'accepted');
    assert.equal((await get('/api/v3/station/overview')).data.pendingCount, before - 1);
    assert.equal((await accept()).status, 409);
  });

  test('the station pages read their figures; requests without a token are refused', T, async () => {
    for (const path of ['/api/v3/station/overview', '/api/v3/station/my', '/api/v3/grids/mine', '/api/v3/station/101/covered-communities', '/api/v3/region/9/income', '/api/v3/grids/9/stations', '/api/v3/profile']) {
      const answer = await get(path);
      assert.equal(answer.code, 0, path);
      assert.equal((await fetch(origin + path)).status, 401, path);
    }
    assert.equal((await get('/api/v3/station/my')).data.station.id, 101);
    assert.equal((await get('/api/v3/grid/revenue/summary?stationId=101&period=week')).data.trend.length, 7);
  });

  test('the rows control sends the lists without targetKind and sceneKey, the records keep them', T, async () => {
    const lists = async () => [
      (await get('/api/v3/orders?status=pending&relation=seller&pageSize=20')).data.list,
      (await get('/api/v3/messages?page=1&pageSize=50')).data.items,
      (await get('/api/v3/chat/conversations')).data.items,
    ];
    const carrying = (rows) => rows.filter((r) => 'targetKind' in r || 'sceneKey' in r).length;
    try {
      assert.deepEqual((await post('/__test/rows', { shape: 'plain' })).data, { shape: 'plain' });
      const plain = await lists();
      assert.deepEqual(plain.map(carrying), [0, 0, 0]);
      assert.ok(plain.every((rows) => rows.length > 0 && rows.every((r) => r.id !== undefined)));
      const [order] = plain[0];
      assert.equal((await get(`/api/v3/orders/${order.id}`)).data.targetKind, 'order', 'the record keeps its fields');
      await post('/__test/rows', { shape: 'full' });
      assert.deepEqual((await lists()).map((rows) => carrying(rows) === rows.length), [true, true, true]);
      assert.equal((await post('/__test/rows', { shape: 'round' })).code, 400);
    } finally {
      await post('/__test/rows', { shape: 'full' });
    }
  });

  test('the workbench counters, disputes and assignable providers are served', T, async () => {
    const overview = (await get('/api/v3/station/overview')).data;
    for (const key of ['pendingCount', 'entrustPaidCount', 'entrustPurchasingCount', 'entrustPurchasedCount', 'pendingReviewCount']) {
      assert.equal(typeof overview[key], 'number', key);
    }
    const disputes = (await get('/api/v3/station/disputes')).data;
    assert.equal(disputes.total, disputes.items.length);
    const { providers } = (await get('/api/v3/orders/1029/assignable-providers')).data;
    assert.ok(providers.length > 0 && providers.every((p) => typeof p.userId === 'number' && p.displayName));
  });
});
