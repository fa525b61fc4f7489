// Run: node --test tools/demo-backend/
// The administration endpoints of the region, user, order, settlement and finance pages.
import { after, before, beforeEach, describe, test } from 'node:test';
import assert from 'node:assert/strict';
import { spawn } from 'node:child_process';
import { once } from 'node:events';
import { fileURLToPath } from 'node:url';

const SERVER = fileURLToPath(new URL('./server.mjs', import.meta.url));

let proc;
let origin;
let admin;
let station;

async function call(method, path, { json, token = admin } = {}) {
  const res = await fetch(origin + path, {
    method,
    headers: { ...(json !== undefined ? { 'Content-Type': 'application/json' } : {}), ...(token ? { Authorization: `Bearer ${token}` } : {}) },
    body: json !== undefined ? JSON.stringify(json) : undefined,
  });
  const bytes = Buffer.from(await res.arrayBuffer());
  let body = null;
  try {
    body = JSON.parse(bytes.toString('utf8'));
  } catch {
    // CSV
  }
  return { status: res.status, body, data: body?.data, bytes, type: res.headers.get('content-type') };
}

async function login() {
  const a = await call('POST', '/api/v3/auth/admin-login', { json: { phone: '13800000004', password: 'admin123' }, token: null });
  const start = (await call('POST', '/api/v3/auth/desktop-login/start', { json: {}, token: null })).data;
  await call('POST', '/__test/qr/approve', { json: { sessionId: start.sessionId }, token: null });
  const s = await call('GET', `/api/v3/auth/desktop-login/status?sessionId=${start.sessionId}&pollKey=${start.pollKey}`, { token: null });
  return [a.data.token, s.data.token];
}

before(async () => {
  proc = spawn(process.execPath, [SERVER, '--port', '0'], { stdio: ['ignore', 'pipe', 'inherit'] });
  let out = '';
  origin = await new Promise((resolve, reject) => {
    proc.stdout.setEncoding('utf8').on('data', (d) => {
      out += d;
      const m = /listening on (http:\/\/\S+)\n/.exec(out);
      if (m) resolve(m[1]);
    });
    once(proc, 'exit').then(([code]) => reject(new Error(`exited ${code}`)));
  });
});
after(() => proc?.kill());
beforeEach(async () => {
  await call('POST', '/__test/reset', { token: null });
  [admin, station] = await login();
});

const ENDPOINTS = [
  ['GET', '/api/v3/admin/region-list'],
  ['POST', '/api/v3/admin/region-config/create', { name: 'x', province: 'p', city: 'c', district: 'd' }],
  ['GET', '/api/v3/admin/region-config/1'],
  ['POST', '/api/v3/admin/region-config/1', { name: 'x' }],
  ['GET', '/api/v3/admin/region-config/1/rule'],
  ['POST', '/api/v3/admin/region-config/1/rule', { systemServiceFeeRate: 0, personalGoodsAgentFeeRate: 0, personalServiceAgentFeeRate: 0 }],
  ['POST', '/api/v3/admin/region-config/1/assign-operator', { userId: 1 }],
  ['POST', '/api/v3/admin/region-configs/merge', { targetRegionId: 1, sourceRegionIds: [2] }],
  ['GET', '/api/v3/admin/region-config/1/invite'],
  ['POST', '/api/v3/admin/region-config/1/invite', { inviteRatioOfMgmtOverride: 0, inviteFloorRateOverride: 0 }],
  ['GET', '/api/v3/admin/user-list?page=1&limit=20'],
  ['GET', '/api/v3/admin/community-access'],
  ['GET', '/api/v3/admin/orders?page=1&pageSize=20'],
  ['POST', '/api/v3/admin/orders/7003/retry-split'],
  ['GET', '/api/v3/admin/settlement-audits?page=1&pageSize=20'],
  ['POST', '/api/v3/admin/settlement-slips/9001/decision', { status: 'approved' }],
  ['GET', '/api/v3/finance/annual-fee-orders'],
  ['GET', '/api/v3/admin/stations/pending-profit-sharing'],
  ['GET', '/api/v3/finance/exports?type=orders'],
];

describe('who may call', { timeout: 30_000 }, () => {
  test('every endpoint answers an administrator, 403 to a station master and 401 without a token', async () => {
    for (const [method, path, json] of ENDPOINTS) {
      assert.equal((await call(method, path, { json, token: station })).status, 403, `station master: ${method} ${path}`);
      assert.equal((await call(method, path, { json, token: null })).status, 401, `no token: ${method} ${path}`);
    }
    // The station master changed nothing; now the administrator runs each call once.
    for (const [method, path, json] of ENDPOINTS) {
      const res = await call(method, path, { json });
      assert.equal(res.status, 200, `admin: ${method} ${path}: ${JSON.stringify(res.body)}`);
      if (res.body !== null) assert.notEqual(res.data, null, `${path} answers a non-null data`);
    }
  });
});

describe('accounts', { timeout: 30_000 }, () => {
  test('the user list pages by limit and filters by part of the phone', async () => {
    const first = await call('GET', '/api/v3/admin/user-list?page=3&limit=20');
    assert.equal(first.data.total, 45);
    assert.equal(first.data.items.length, 5);
    const found = await call('GET', '/api/v3/admin/user-list?phone=13800000004&page=1&limit=20');
    assert.deepEqual(found.data.items.map((u) => u.nickname), ['赵超管']);
    assert.equal((await call('GET', '/api/v3/admin/user-list?page=0&limit=20')).status, 400);
  });

  test('orders filter by status and split status; only a failed split may be retried, once', async () => {
    const failed = (await call('GET', '/api/v3/admin/orders?splitStatus=failed&page=1&pageSize=50')).data;
    assert.ok(failed.total > 0 && failed.items.every((o) => o.splitStatus === 'failed'));
    const paid = (await call('GET', '/api/v3/admin/orders?status=paid&page=1&pageSize=50')).data;
    assert.ok(paid.items.every((o) => o.displayStatus === '已支付'));
    const id = failed.items[0].id;
    assert.equal((await call('POST', `/api/v3/admin/orders/${id}/retry-split`)).status, 200);
    assert.equal((await call('POST', `/api/v3/admin/orders/${id}/retry-split`)).status, 409);
    assert.equal((await call('POST', '/api/v3/admin/orders/1/retry-split')).status, 404);
  });

  test('a pending slip takes one decision; a second one is refused', async () => {
    const cases = [
      [{ status: 'maybe' }, 400],
      [{ status: 'approved', decisionNote: 7 }, 400],
      [{ status: 'rejected', decisionNote: '金额不符' }, 200],
      [{ status: 'approved' }, 409],
    ];
    for (const [json, status] of cases) {
      assert.equal((await call('POST', '/api/v3/admin/settlement-slips/9001/decision', { json })).status, status, JSON.stringify(json));
    }
    const pending = (await call('GET', '/api/v3/admin/settlement-audits?status=rejected&page=1&pageSize=50')).data.items;
    assert.ok(pending.some((s) => s.id === 9001));
  });

  test('annual-fee orders and the export follow the date range; a bad date is a 400', async () => {
    const all = (await call('GET', '/api/v3/finance/annual-fee-orders')).data.items;
    const ranged = (await call('GET', '/api/v3/finance/annual-fee-orders?startDate=2026-03-01&endDate=2026-09-30')).data.items;
    assert.ok(ranged.length > 0 && ranged.length < all.length);
    assert.ok(ranged.every((o) => o.purchasedAt >= '2026-03-01' && o.purchasedAt < '2026-10-01'));
    assert.equal((await call('GET', '/api/v3/finance/annual-fee-orders?startDate=2026-3-1')).status, 400);

    const csv = await call('GET', '/api/v3/finance/exports?type=annual&startDate=2026-03-01&endDate=2026-09-30');
    assert.match(csv.type, /^text\/csv/);
    assert.deepEqual([...csv.bytes.subarray(0, 3)], [0xef, 0xbb, 0xbf], 'starts with a byte-order mark');
    const lines = csv.bytes.toString('utf8').slice(1).split('\r\n');
    assert.equal(lines[0], '订单号,区域,站点 ID,年费金额(元),状态,购买时间,到期时间');
    assert.equal(lines.length - 2, ranged.length, 'one line per order in the range, and a final line end');
    for (const bad of ['type=all', 'type=orders&endDate=20261231', '']) {
      assert.equal((await call('GET', `/api/v3/finance/exports?${bad}`)).status, 400, bad);
    }
  });
});

describe('regions', { timeout: 30_000 }, () => {
  test('create needs the four place texts; the new region is listed without operator', async () => {
    const missing = await call('POST', '/api/v3/admin/region-config/create', { json: { name: '新区', province: '广东省', city: '深圳市' } });
    assert.equal(missing.status, 400);
    const created = await call('POST', '/api/v3/admin/region-config/create', {
      json: { name: '新区', province: '广东省', city: '深圳市', district: '福田区', coverageRadiusKm: 0 },
    });
    assert.equal(created.status, 200);
    const row = (await call('GET', '/api/v3/admin/region-list')).data.items.find((r) => r.id === created.data.id);
    assert.deepEqual(row, { id: created.data.id, name: '新区', province: '广东省', city: '深圳市', communityCount: 0, activeOperator: false });
  });

  test('a region without a fee rule answers 404 until one is saved; rates stay within 0..1', async () => {
    assert.equal((await call('GET', '/api/v3/admin/region-config/4/rule')).status, 404);
    const rule = { systemServiceFeeRate: 0.1, personalGoodsAgentFeeRate: 0, personalServiceAgentFeeRate: 1.5 };
    assert.equal((await call('POST', '/api/v3/admin/region-config/4/rule', { json: rule })).status, 400);
    rule.personalServiceAgentFeeRate = 1;
    assert.equal((await call('POST', '/api/v3/admin/region-config/4/rule', { json: rule })).status, 200);
    assert.deepEqual((await call('GET', '/api/v3/admin/region-config/4/rule')).data, rule);
  });

  test('invite overrides of 0 leave the platform defaults in force', async () => {
    const saved = await call('POST', '/api/v3/admin/region-config/2/invite', { json: { inviteRatioOfMgmtOverride: 0, inviteFloorRateOverride: 0.04 } });
    assert.equal(saved.status, 200);
    const invite = (await call('GET', '/api/v3/admin/region-config/2/invite')).data;
    assert.equal(invite.effectiveInviteRatioOfMgmt, invite.platformInviteRatioOfMgmt);
    assert.equal(invite.effectiveInviteFloorRate, 0.04);
  });

  test('assigning an operator names the user in the list', async () => {
    assert.equal((await call('POST', '/api/v3/admin/region-config/5/assign-operator', { json: { userId: 999 } })).status, 404);
    assert.equal((await call('POST', '/api/v3/admin/region-config/5/assign-operator', { json: { userId: 3 } })).status, 200);
    const row = (await call('GET', '/api/v3/admin/region-list')).data.items.find((r) => r.id === 5);
    assert.equal(row.operatorName, '王区域');
    assert.equal(row.activeOperator, true);
  });

  test('merge refuses bad id lists and folds the sources into the target', async () => {
    const cases = [
      [{ targetRegionId: 0, sourceRegionIds: [2] }, 400],
      [{ targetRegionId: 1, sourceRegionIds: [] }, 400],
      [{ targetRegionId: 1, sourceRegionIds: [2.5] }, 400],
      [{ targetRegionId: 1, sourceRegionIds: [2, 2] }, 400],
      [{ targetRegionId: 1, sourceRegionIds: [1, 2] }, 400],
      [{ targetRegionId: 1, sourceRegionIds: [2, 99] }, 404],
    ];
    for (const [json, status] of cases) {
      assert.equal((await call('POST', '/api/v3/admin/region-configs/merge', { json })).status, status, JSON.stringify(json));
    }
    assert.equal((await call('GET', '/api/v3/admin/region-list')).data.items.length, 5, 'a refused merge changes nothing');
    const merged = await call('POST', '/api/v3/admin/region-configs/merge', { json: { targetRegionId: 1, sourceRegionIds: [2, 3], newName: '城区' } });
    assert.equal(merged.data.sourceDeletedCount, 2);
    const rows = (await call('GET', '/api/v3/admin/region-list')).data.items;
    assert.deepEqual(rows.map((r) => r.id), [1, 4, 5]);
    assert.deepEqual([rows[0].name, rows[0].communityCount], ['城区', 12 + 8 + 5]);
  });
});
