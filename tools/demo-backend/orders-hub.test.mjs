// Run: node --test tools/demo-backend/
// The order detail, its transitions, and the station's to-do hub against the real server.
import { after, before, beforeEach, describe, test } from 'node:test';
import assert from 'node:assert/strict';
import { spawn } from 'node:child_process';
import { once } from 'node:events';
import { fileURLToPath } from 'node:url';

const SERVER = fileURLToPath(new URL('./server.mjs', import.meta.url));
const T = { timeout: 15_000 };
const STATION_MASTER = '13800000001';
const COMMUNITY_MANAGER = '13800000002';

let proc;
let origin;
let token;

async function call(method, path, body, bearer = token) {
  const headers = { Authorization: `Bearer ${bearer}` };
  if (body !== undefined) headers['Content-Type'] = 'application/json';
  const res = await fetch(origin + path, { method, headers, body: body === undefined ? undefined : JSON.stringify(body) });
  return { status: res.status, ...(await res.json()) };
}
const get = async (path, bearer) => (await call('GET', path, undefined, bearer)).data;

async function login(phone) {
  const post = (path, body) =>
    fetch(origin + path, { method: 'POST', headers: { 'Content-Type': 'application/json' }, body: JSON.stringify(body) }).then((r) => r.json());
  const start = (await post('/api/v3/auth/desktop-login/start', {})).data;
  await post('/__test/qr/approve', { sessionId: start.sessionId, phone });
  const status = await fetch(`${origin}/api/v3/auth/desktop-login/status?sessionId=${start.sessionId}&pollKey=${start.pollKey}`).then((r) => r.json());
  return status.data.token;
}

before(async () => {
  proc = spawn(process.execPath, [SERVER, '--port', '0'], { stdio: ['ignore', 'pipe', 'inherit'] });
  const [line] = await once(proc.stdout.setEncoding('utf8'), 'data');
  origin = /listening on (\S+)/.exec(line)[1];
});
after(() => proc?.kill());
beforeEach(async () => {
  await fetch(`${origin}/__test/reset`, { method: 'POST' });
  token = await login(STATION_MASTER);
});

const allOrders = async () => (await get('/api/v3/orders?pageSize=100')).list;
const orderIn = async (status) => {
  const found = (await allOrders()).find((o) => o.status === status);
  assert.ok(found, `a seeded order in status ${status}`);
  return found;
};

describe('order detail and transitions', T, () => {
  test('every order status is seeded, and the permissions follow the status', T, async () => {
    const expected = {
      pending: { canAccept: true, canMerchantComplete: false, canCancel: true, displayStatus: '待接单' },
      accepted: { canAccept: false, canMerchantComplete: true, canCancel: true, displayStatus: '已接单' },
      completed: { canAccept: false, canMerchantComplete: false, canCancel: false, displayStatus: '已完成' },
      cancelled: { canAccept: false, canMerchantComplete: false, canCancel: false, displayStatus: '已取消' },
      refunded: { canAccept: false, canMerchantComplete: false, canCancel: false, displayStatus: '已退款' },
    };
    for (const [status, { displayStatus, ...permissions }] of Object.entries(expected)) {
      const detail = await get(`/api/v3/orders/${(await orderIn(status)).id}`);
      assert.deepEqual(detail.permissions, permissions, status);
      assert.equal(detail.displayStatus, displayStatus);
      assert.match(detail.orderNo, /^QM\d{8}\d+$/);
      assert.ok(Array.isArray(detail.items) && detail.items.length > 0);
    }
  });

  test('a pending service order has paid nothing yet; its seller is the service business', T, async () => {
    const pending = (await allOrders()).find((o) => o.type === 'service_order' && o.status === 'pending');
    const detail = await get(`/api/v3/orders/${pending.id}`);
    assert.deepEqual([detail.paidAmount, detail.amount > 0, detail.sellerName, detail.businessName, detail.offerType], [0, true, null, '东湖家政服务部', 'service']);
    assert.equal(detail.fulfillment, undefined);
  });

  test('transitions: allowed ones move the order and stamp the time, refused ones answer 409 and change nothing', T, async () => {
    const cases = [
      ['accept', 'pending', 200, 'accepted', 'acceptedAt'],
      ['accept', 'accepted', 409],
      ['complete', 'accepted', 200, 'completed', 'completedAt'],
      ['complete', 'pending', 409],
      ['cancel', 'pending', 200, 'cancelled', 'cancelledAt'],
      ['cancel', 'accepted', 200, 'cancelled', 'cancelledAt'],
      ['cancel', 'completed', 409],
      ['cancel', 'cancelled', 409],
      ['accept', 'refunded', 409],
    ];
    for (const [action, from, status, to, stamp] of cases) {
      await fetch(`${origin}/__test/reset`, { method: 'POST' });
      token = await login(STATION_MASTER);
      const order = await orderIn(from);
      const answer = await call('POST', `/api/v3/orders/${order.id}/${action}`);
      const what = `${action} from ${from}`;
      assert.equal(answer.status, status, what);
      const after = await get(`/api/v3/orders/${order.id}`);
      if (status === 200) {
        assert.equal(after.status, to, what);
        assert.ok(Date.parse(after[stamp]) > 0, `${what} stamps ${stamp}`);
      } else {
        assert.equal(answer.msg, '订单状态不允许该操作', what);
        assert.equal(after.status, from, `${what} leaves the order as it was`);
      }
    }
  });

  test('a user without the station role may not act on orders: 403', T, async () => {
    const order = await orderIn('pending');
    const other = await login(COMMUNITY_MANAGER);
    for (const action of ['accept', 'complete', 'cancel']) {
      const answer = await call('POST', `/api/v3/orders/${order.id}/${action}`, undefined, other);
      assert.deepEqual([answer.status, answer.msg], [403, '无权操作该订单'], action);
    }
    assert.equal((await get(`/api/v3/orders/${order.id}`)).status, 'pending');
  });
});

const manage = (query) => get(`/api/v3/entrust-orders/manage?stationId=101&${query}`);

describe('the to-do hub', T, () => {
  test('entrust orders in every status; the station counters agree with the filtered totals', T, async () => {
    const all = await manage('page=1&pageSize=100');
    const statuses = new Set(all.items.map((e) => e.status));
    assert.deepEqual([...statuses].sort(), ['cancelled', 'completed', 'offline-settled', 'paid', 'purchased', 'purchasing']);
    assert.equal(all.total, all.items.length);
    const overview = await get('/api/v3/station/overview');
    for (const [status, key] of [['paid', 'entrustPaidCount'], ['purchasing', 'entrustPurchasingCount'], ['purchased', 'entrustPurchasedCount']]) {
      const { total, items } = await manage(`page=1&pageSize=1&status=${status}`);
      assert.equal(overview[key], total, key);
      assert.ok(items.length === 1 && items[0].status === status);
    }
    assert.ok(all.items.some((e) => e.orderId === undefined) && all.items.some((e) => e.orderId !== undefined), 'rows with and without an order id');
  });

  test('an entrust order is found by its order id or its own id, with its audits', T, async () => {
    const { items } = await manage('page=1&pageSize=100');
    const linked = items.find((e) => e.orderId !== undefined);
    const byOrder = await get(`/api/v3/entrust-orders/${linked.orderId}`);
    const byOwn = await get(`/api/v3/entrust-orders/${linked.id}`);
    assert.deepEqual(byOrder, byOwn);
    assert.equal(byOrder.orderNo, linked.orderNo);
    const audited = items.find((e) => e.title === '进口燕麦片');
    const audits = (await get(`/api/v3/entrust-orders/${audited.id}/ingredient-audits`)).items;
    assert.deepEqual(audits.map((a) => a.status), [3, 1]);
    assert.equal((await call('GET', '/api/v3/entrust-orders/1')).status, 404);
  });

  test('a re-check needs an uploaded photo, then records the change on the audit', T, async () => {
    const { items } = await manage('page=1&pageSize=100');
    const [audit] = (await get(`/api/v3/entrust-orders/${items.find((e) => e.title === '进口燕麦片').id}/ingredient-audits`)).items;
    const path = `/api/v3/proxy-purchase/${audit.offerId}/recheck-ingredient`;
    for (const imageUrl of [undefined, 'http://127.0.0.1:8787/uploads/ingredient/nothing.png', 'not a url']) {
      const refused = await call('POST', path, { imageUrl });
      assert.deepEqual([refused.status, refused.msg], [400, '请先上传配料表照片'], String(imageUrl));
    }

    const form = new FormData();
    form.append('category', 'ingredient');
    form.append('file', new Blob([Buffer.from('png bytes')], { type: 'image/png' }), 'label.png');
    const uploaded = await fetch(`${origin}/api/v3/system/upload-image`, { method: 'POST', headers: { Authorization: `Bearer ${token}` }, body: form }).then((r) => r.json());
    const answer = await call('POST', path, { imageUrl: `http://127.0.0.1:8787${uploaded.data.url}` });
    assert.equal(answer.status, 200);

    const [after] = (await get(`/api/v3/entrust-orders/${items.find((e) => e.title === '进口燕麦片').id}/ingredient-audits`)).items;
    assert.deepEqual(after.recheck.diffJson.changes, [{ name: '氢化植物油', from: 'violation', to: 'warning' }]);
    assert.match(after.recheck.recheckedAt, /^\d{4}-\d{2}-\d{2} \d{2}:\d{2}:\d{2}$/);
    assert.deepEqual([after.status, after.riskHigh], [2, 0]);
    assert.equal((await call('POST', '/api/v3/proxy-purchase/1/recheck-ingredient', { imageUrl: uploaded.data.url })).status, 404);
  });

  test('service orders: the filters and the overview counts agree', T, async () => {
    const overview = await get('/api/v3/station/overview');
    const list = (status) => get(`/api/v3/station/orders?stationId=101&page=1&pageSize=20${status ? `&status=${status}` : ''}`);
    for (const [status, key, text] of [['pending', 'servicePendingCount', '待接单'], ['active', 'serviceActiveCount', '服务中'], ['completed', 'serviceCompletedCount', '已完成']]) {
      const { items, total } = await list(status);
      assert.equal(total, overview[key], key);
      assert.ok(total > 0 && items.every((o) => o.displayStatus === text), status);
    }
    const { items, total } = await list();
    assert.ok(total > overview.servicePendingCount + overview.serviceActiveCount + overview.serviceCompletedCount, 'cancelled and refunded ones too');
    assert.ok(items.some((o) => o.statusLabel === undefined) && items.some((o) => o.orderType === undefined), 'rows that need the fallbacks');
  });

  test('idle goods: approve and reject each take one item off the list once; the item id stands in for a missing publication id', T, async () => {
    const before = await get('/api/v3/station/idle/pending-verify?page=1&pageSize=50');
    assert.equal(before.total, before.items.length);
    const [first, second] = before.items;
    const bare = before.items.find((item) => item.publicationId === undefined);
    assert.ok(bare, 'an item without a publication id');
    for (const [path, publicationId, status] of [
      ['/api/v3/station/idle/verify-and-list', first.publicationId, 200],
      ['/api/v3/station/idle/verify-and-list', first.publicationId, 409],
      ['/api/v3/station/idle/reject', second.publicationId, 200],
      ['/api/v3/station/idle/reject', bare.id, 200],
      ['/api/v3/station/idle/reject', 'x', 400],
    ]) {
      assert.equal((await call('POST', path, { publicationId })).status, status, `${path} ${publicationId}`);
    }
    const afterwards = await get('/api/v3/station/idle/pending-verify?page=1&pageSize=50');
    assert.equal(afterwards.total, before.total - 3);
    assert.ok(afterwards.items.every((item) => ![first.id, second.id, bare.id].includes(item.id)));
  });

  test('only a station master reaches the hub, and only for the own station', T, async () => {
    const other = await login(COMMUNITY_MANAGER);
    const paths = [
      ['GET', '/api/v3/entrust-orders/manage?stationId=101&page=1&pageSize=20'],
      ['GET', '/api/v3/entrust-orders/7001'],
      ['GET', '/api/v3/station/orders?stationId=101&page=1&pageSize=20'],
      ['GET', '/api/v3/station/idle/pending-verify?page=1&pageSize=50'],
      ['POST', '/api/v3/station/idle/reject', { publicationId: 9001 }],
      ['POST', '/api/v3/proxy-purchase/70011/recheck-ingredient', { imageUrl: '/x' }],
    ];
    for (const [method, path, body] of paths) {
      assert.equal((await call(method, path, body, other)).status, 403, `${method} ${path}`);
    }
    for (const path of ['/api/v3/entrust-orders/manage?stationId=st-999&page=1', '/api/v3/station/orders?stationId=st-999&page=1']) {
      assert.equal((await call('GET', path)).status, 403, path);
    }
  });
});
