// Run: node --test tools/demo-backend/admin-config.test.mjs
// The administration documents: who may reach them, the refused transitions, and that
// what is saved is what is served back until a reset.
import { after, before, beforeEach, describe, test } from 'node:test';
import assert from 'node:assert/strict';
import http from 'node:http';
import { createApp } from './app.mjs';
import { createJournal } from './journal.mjs';
import routes from './routes/index.mjs';
import { USERS, issueToken, resetState } from './state.mjs';

const T = { timeout: 15_000 };
let server;
let origin;

before(async () => {
  server = http.createServer(createApp({ routes, journal: createJournal(), log: () => {} }));
  await new Promise((resolve) => server.listen(0, '127.0.0.1', resolve));
  origin = `http://127.0.0.1:${server.address().port}`;
});
after(() => new Promise((resolve) => server.close(resolve)));
beforeEach(() => resetState());

const tokenOf = (phone) => issueToken(USERS.find((u) => u.phone === phone));
const admin = () => tokenOf('13800000004');

async function call(method, path, { token = admin(), json } = {}) {
  const res = await fetch(origin + path, {
    method,
    headers: { 'Content-Type': 'application/json', ...(token ? { Authorization: `Bearer ${token}` } : {}) },
    body: json === undefined ? undefined : JSON.stringify(json),
  });
  return { status: res.status, body: await res.json() };
}

const A = '/api/v3/admin';
const ENDPOINTS = [
  ['GET', `${A}/config-center/editor`],
  ['POST', `${A}/config-center/publish`],
  ['GET', `${A}/finance-rules`],
  ['PUT', `${A}/global-config`],
  ['GET', `${A}/audit-logs`],
  ['POST', `${A}/legal-config`],
  ['GET', `${A}/contact-config`],
  ['GET', `${A}/home-decoration`],
  ['POST', `${A}/home-decoration/publish`],
];

describe('administration endpoints', T, () => {
  test('answer 401 without a session and 403 to every role but the platform administrator', async () => {
    for (const [method, path] of ENDPOINTS) {
      assert.equal((await call(method, path, { token: null })).status, 401, `${method} ${path}`);
      for (const phone of ['13800000001', '13800000002', '13800000003']) {
        const { status, body } = await call(method, path, { token: tokenOf(phone) });
        assert.equal(status, 403, `${method} ${path} as ${phone}`);
        assert.equal(body.errorCode, 'FORBIDDEN');
      }
    }
  });

  test('configuration: publishing refuses a draft that is not JSON; rollback refuses the current and unknown versions', async () => {
    assert.equal((await call('POST', `${A}/config-center/draft`, { json: { json: 42 } })).status, 400);
    await call('POST', `${A}/config-center/draft`, { json: { json: '{"a":' } });
    const refused = await call('POST', `${A}/config-center/publish`);
    assert.deepEqual([refused.status, refused.body.errorCode], [409, 'INVALID_DRAFT']);

    await call('POST', `${A}/config-center/draft`, { json: { json: '{"a": 1}' } });
    assert.equal((await call('POST', `${A}/config-center/publish`)).status, 200);
    const { versions } = (await call('GET', `${A}/config-center/history`)).body.data;
    assert.deepEqual(versions.map((v) => v.version), ['v1.3', 'v1.2', 'v1.1', 'v1.0'], 'newest first');
    assert.equal('json' in versions[0], false, 'the history carries no documents');

    assert.equal((await call('POST', `${A}/config-center/rollback`, { json: { versionId: versions[0].versionId } })).status, 409);
    assert.equal((await call('POST', `${A}/config-center/rollback`, { json: { versionId: 999 } })).status, 404);
    assert.equal((await call('POST', `${A}/config-center/rollback`, { json: {} })).status, 400);
    assert.equal((await call('POST', `${A}/config-center/rollback`, { json: { versionId: 101 } })).status, 200);
    const editor = (await call('GET', `${A}/config-center/editor`)).body.data;
    assert.equal(editor.currentVersion, 'v1.0');
    assert.match(editor.draftJson, /"maxPendingPerStation": 200/);
  });

  test('rule documents keep what was saved and refuse a value out of range', async () => {
    const rules = (await call('GET', `${A}/platform-rules`)).body.data;
    const quota = { maxPublications: 5, maxOrders: 6, maxActiveEntrust: 7, riskThreshold: 0.5, freezeDays: 3 };
    assert.equal((await call('PUT', `${A}/platform-rules/quota`, { json: { ...quota, maxOrders: 1.5 } })).status, 400);
    assert.equal((await call('PUT', `${A}/platform-rules/quota`, { json: { ...quota, freezeDays: 366 } })).status, 400);
    assert.equal((await call('PUT', `${A}/platform-rules/quota`, { json: quota })).status, 200);
    const saved = (await call('GET', `${A}/platform-rules`)).body.data;
    assert.deepEqual({ ...saved, updatedAt: undefined }, { ...rules, ...quota, updatedAt: undefined });

    assert.equal((await call('POST', `${A}/commerce-feature-flags`, { json: { runner: 'yes' } })).status, 400);
    resetState();
    assert.equal((await call('GET', `${A}/platform-rules`)).body.data.maxOrders, rules.maxOrders, 'a reset brings the seeds back');
  });

  test('content documents must be JSON objects; a duplicate tag is refused', async () => {
    for (const json of [null, [1], 'x', 3]) {
      assert.equal((await call('POST', `${A}/help-center-config`, { json })).status, 400, JSON.stringify(json));
    }
    const tag = { name: '新鲜果蔬', targetType: 'goods', status: 'active', sort: 0 };
    assert.equal((await call('POST', `${A}/recommend-tags`, { json: tag })).status, 409);
    assert.equal((await call('POST', `${A}/recommend-tags`, { json: { ...tag, targetType: 'shop' } })).status, 400);
    const created = await call('POST', `${A}/recommend-tags`, { json: { ...tag, name: '上门维修' } });
    assert.equal(created.body.data.scope, 'commerce');
  });

  test('decoration: a publication takes the stored draft and goes to the history with its note', async () => {
    const config = { heroTitle: '新标题' };
    assert.equal((await call('POST', `${A}/home-decoration/draft`, { json: { config: [] } })).status, 400);
    await call('POST', `${A}/home-decoration/draft`, { json: { config } });
    const published = await call('POST', `${A}/home-decoration/publish`, { json: { useDraft: true, summary: '', config: { heroTitle: 'ignored' } } });
    assert.deepEqual(published.body.data, { version: 4 });
    const state = (await call('GET', `${A}/home-decoration`)).body.data;
    assert.deepEqual(state.published, config);
    assert.equal(state.publishedVersion, 4);
    assert.deepEqual([state.history[0].version, state.history[0].summary, state.history[0].operatorId], [4, '', 'u-admin']);
    const seeded = await fetch(`${origin}/uploads/home_decor/seed-banner-1.png`);
    assert.equal(seeded.headers.get('content-type'), 'image/png', 'seeded pictures are served');
  });
});
