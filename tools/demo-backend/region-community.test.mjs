// Run: node --test tools/demo-backend/
// The region pages' and the community console's endpoints: the seeded data, the
// state their actions change, the refusals they answer with, and the roles they need.
import { after, before, beforeEach, describe, test } from 'node:test';
import assert from 'node:assert/strict';
import http from 'node:http';
import { createApp } from './app.mjs';
import { createJournal } from './journal.mjs';
import routes from './routes/index.mjs';

const T = { timeout: 15_000 };
const PHONES = { station: '13800000001', community: '13800000002', region: '13800000003', admin: '13800000004' };

let server;
let origin;

before(async () => {
  server = http.createServer(createApp({ routes, journal: createJournal(), log: () => {} }));
  await new Promise((resolve) => server.listen(0, '127.0.0.1', resolve));
  origin = `http://127.0.0.1:${server.address().port}`;
});
after(() => new Promise((resolve) => server.close(resolve)));

async function call(method, path, { token, json } = {}) {
  const res = await fetch(origin + path, {
    method,
    headers: { ...(json === undefined ? {} : { 'Content-Type': 'application/json' }), ...(token ? { Authorization: `Bearer ${token}` } : {}) },
    body: json === undefined ? undefined : JSON.stringify(json),
  });
  const body = await res.json();
  return { status: res.status, data: body.data, msg: body.msg };
}

async function login(phone) {
  const start = (await call('POST', '/api/v3/auth/desktop-login/start', { json: {} })).data;
  assert.equal((await call('POST', '/__test/qr/approve', { json: { sessionId: start.sessionId, phone } })).status, 200);
  return (await call('GET', `/api/v3/auth/desktop-login/status?sessionId=${start.sessionId}&pollKey=${start.pollKey}`)).data.token;
}

const tokens = {};
beforeEach(async () => {
  await call('POST', '/__test/reset');
  for (const [who, phone] of Object.entries(PHONES)) tokens[who] = await login(phone);
});

describe('region endpoints', T, () => {
  test("the region operator's first purchase names the region whose income and name the dashboard reads", async () => {
    const { purchases } = (await call('GET', '/api/v3/grids/mine', { token: tokens.region })).data;
    const regionId = purchases[0].id;
    const income = (await call('GET', `/api/v3/region/${regionId}/income`, { token: tokens.region })).data;
    assert.equal(income.gridName, '东湖片区');
    for (const key of ['monthlyRegionFee', 'cumulativeRegionFee', 'pendingAmount', 'pendingCount']) assert.equal(typeof income[key], 'number', key);
    assert.ok(income.details.length > 4 && income.details.every((d) => typeof d.stationId === 'number' && d.executionStatus));
    assert.ok(income.details.some((d) => d.sysOrderNo === null), 'one order without a system number');

    assert.equal((await call('PUT', `/api/v3/region/${regionId}/rename`, { token: tokens.region, json: { DisplayName: '  东湖新区 ' } })).status, 200);
    assert.equal((await call('GET', `/api/v3/region/${regionId}/income`, { token: tokens.region })).data.gridName, '东湖新区');
    const blank = await call('PUT', `/api/v3/region/${regionId}/rename`, { token: tokens.region, json: { DisplayName: '  ' } });
    assert.deepEqual([blank.status, blank.msg], [400, '名称不能为空']);
    assert.equal((await call('GET', '/api/v3/region/77/income', { token: tokens.region })).status, 404);
  });

  test('approving and rejecting take a station out of its group; a second decision is refused; release counts once', async () => {
    const groups = () => call('GET', '/api/v3/grids/mine/pending-stations', { token: tokens.region }).then((r) => r.data.grids);
    const before = await groups();
    assert.deepEqual(before.map((g) => [g.purchaseId, g.pendingCount, g.stations.length]), [[9, 2, 2]]);

    assert.equal((await call('POST', '/api/v3/station/105/approve', { token: tokens.region })).status, 200);
    assert.deepEqual((await groups()).map((g) => [g.gridName, g.pendingCount, g.stations.map((s) => s.stationId)]), [['东湖片区', 1, [106]]]);
    const again = await call('POST', '/api/v3/station/105/reject', { token: tokens.region });
    assert.deepEqual([again.status, again.msg], [409, '该申请已处理']);
    assert.equal((await call('POST', '/api/v3/station/106/reject', { token: tokens.region })).status, 200);
    assert.deepEqual(await groups(), [], 'a grid without applications is left out');

    assert.equal((await call('POST', '/api/v3/grids/reservations/release', { token: tokens.region })).data.releasedCount, 2);
    assert.equal((await call('POST', '/api/v3/grids/reservations/release', { token: tokens.region })).data.releasedCount, 0);
  });

  test('a community manager is refused every region action with 403 and sees no pending stations', async () => {
    for (const [method, path] of [
      ['GET', '/api/v3/region/9/income'],
      ['PUT', '/api/v3/region/9/rename'],
      ['POST', '/api/v3/station/105/approve'],
      ['POST', '/api/v3/station/105/reject'],
      ['POST', '/api/v3/grids/reservations/release'],
    ]) {
      assert.equal((await call(method, path, { token: tokens.community, json: method === 'PUT' ? { DisplayName: 'x' } : undefined })).status, 403, `${method} ${path}`);
    }
    assert.deepEqual((await call('GET', '/api/v3/grids/mine/pending-stations', { token: tokens.community })).data, { grids: [] });
    // The refusals changed nothing.
    assert.equal((await call('GET', '/api/v3/region/9/income', { token: tokens.region })).data.gridName, '东湖片区');
    assert.equal((await call('GET', '/api/v3/grids/mine/pending-stations', { token: tokens.region })).data.grids[0].pendingCount, 2);
    assert.equal((await call('POST', '/api/v3/grids/reservations/release', { token: tokens.region })).data.releasedCount, 2);
  });
});

describe('covered-community endpoints', T, () => {
  const station = (path, options = {}) => call(options.method ?? 'GET', `/api/v3/station/101${path}`, { token: tokens.station, ...options });

  test('the covered list, the stats of bound communities and the pending applications agree', async () => {
    const covered = (await station('/covered-communities')).data;
    assert.equal(covered.totalCovered, covered.communities.length);
    const bound = covered.communities.filter((c) => c.bindingStatus === 'active').map((c) => c.communityId);
    assert.deepEqual((await station('/community-stats')).data.map((s) => s.communityId), bound);
    const waiting = covered.communities.filter((c) => c.bindingStatus === 'pending_by_me').map((c) => c.communityId);
    assert.deepEqual((await station('/applications')).data.map((a) => a.communityId), waiting);
  });

  test('accepting an application binds the community; unbinding frees it; a repeated action is refused', async () => {
    assert.equal((await station('/community/202/respond', { method: 'PUT', json: { accept: true, designatedManagerUserId: null } })).status, 200);
    const status = async (id) => (await station('/covered-communities')).data.communities.find((c) => c.communityId === id).bindingStatus;
    assert.equal(await status(202), 'active');
    assert.ok((await station('/community-stats')).data.some((s) => s.communityId === 202 && s.adManagementFeeRate === 0.125));
    assert.equal((await station('/community/202/respond', { method: 'PUT', json: { accept: false, designatedManagerUserId: null } })).status, 409);

    assert.equal((await station('/community/202/unbind', { method: 'DELETE' })).status, 200);
    assert.equal(await status(202), 'free');
    assert.equal((await station('/community/202/unbind', { method: 'DELETE' })).status, 409);
  });

  test('binding sets the fee rate and a resident as manager; bad rates and strangers are refused', async () => {
    const bind = (json) => station('/community/201/bind', { method: 'PUT', json });
    assert.equal((await bind({ adManagementFeeRate: 0.15, designatedManagerUserId: 31 })).status, 200);
    assert.equal((await station('/community-stats')).data.find((s) => s.communityId === 201).adManagementFeeRate, 0.15);
    for (const [json, msg] of [
      [{ adManagementFeeRate: 15, designatedManagerUserId: null }, '管理费率须在 0 到 1 之间'],
      [{ adManagementFeeRate: '0.1', designatedManagerUserId: null }, '管理费率须在 0 到 1 之间'],
      [{ adManagementFeeRate: 0.1, designatedManagerUserId: 41 }, '指定的管理员不是该小区认证居民'],
    ]) {
      const refused = await bind(json);
      assert.deepEqual([refused.status, refused.msg], [400, msg], JSON.stringify(json));
    }
    assert.equal((await station('/community/203/bind', { method: 'PUT', json: { adManagementFeeRate: 0.1, designatedManagerUserId: null } })).status, 409);
  });

  test('the user search matches names and phones of the community only', async () => {
    const search = async (keyword, id = 201) =>
      (await station(`/community/${id}/search-users?keyword=${encodeURIComponent(keyword)}`)).data.map((u) => u.nickName);
    assert.deepEqual(await search('陈'), ['陈阿姨']);
    assert.deepEqual(await search('13800000032'), ['刘先生']);
    assert.deepEqual(await search('陈', 202), []);
    assert.deepEqual(await search(' '), []);
  });

  test("another station's paths and users without a station are refused", async () => {
    assert.equal((await call('GET', '/api/v3/station/102/covered-communities', { token: tokens.station })).status, 403);
    assert.equal((await call('GET', '/api/v3/station/101/covered-communities', { token: tokens.region })).status, 403);
    // The station's own paths are still answered beside them.
    assert.equal((await call('GET', '/api/v3/station/101/community-overview', { token: tokens.station })).status, 200);
  });
});

describe('community console endpoints', T, () => {
  const community = (path, options = {}) => call(options.method ?? 'GET', `/api/v3/communities/201${path}`, { token: tokens.community, ...options });

  test('the manager resolves their community; the dashboard counts what the lists hold', async () => {
    assert.deepEqual((await call('GET', '/api/v3/auth/my-community', { token: tokens.community })).data, { communityId: 201 });
    const dashboard = (await community('/dashboard')).data;
    assert.equal(dashboard.community.name, '东湖花园');
    assert.ok(dashboard.recentMembers.length > 10, 'more recent members than the page lists');
    const pending = (await community('/review?status=pending&page=1&pageSize=20')).data;
    assert.equal(dashboard.pendingReviewCount, pending.total);
    assert.equal(dashboard.community.memberCount, (await community('')).data.memberCount);
  });

  test('members page and filter by nickname or phone', async () => {
    const first = (await community('/members?page=1&pageSize=10')).data;
    assert.equal(first.list.length, 10);
    assert.ok(first.total > 20);
    const second = (await community('/members?page=3&pageSize=10')).data;
    assert.equal(second.list.length, first.total - 20);
    assert.deepEqual((await community('/members?keyword=13912340003')).data.list.map((m) => m.nickname), ['周晓']);
    assert.deepEqual((await community(`/members?keyword=${encodeURIComponent('王')}`)).data.list.map((m) => m.nickname), ['王阿姨', '王建国']);
  });

  test('removing a member leaves them "left"; managers and members already gone are refused', async () => {
    const { list } = (await community('/members?pageSize=100')).data;
    const byStatus = (predicate) => list.find(predicate).id;
    const active = byStatus((m) => m.role !== 'manager' && m.status === 'active');
    assert.equal((await community(`/members/${active}`, { method: 'DELETE' })).status, 200);
    assert.equal((await community('/members?pageSize=100')).data.list.find((m) => m.id === active).status, 'left');
    for (const id of [active, byStatus((m) => m.role === 'manager'), byStatus((m) => m.status === 'banned')]) {
      assert.equal((await community(`/members/${id}`, { method: 'DELETE' })).status, 409, String(id));
    }
  });

  test('review decisions move items between the tabs; a decided item is refused', async () => {
    const ids = async (status) => (await community(`/review?status=${status}`)).data.list.map((r) => r.id);
    const [first, second] = await ids('pending');
    assert.equal((await community(`/review/${first}/approve`, { method: 'PUT' })).status, 200);
    assert.equal((await community(`/review/${second}/reject`, { method: 'PUT', json: {} })).status, 200);
    assert.ok((await ids('approved')).includes(first));
    assert.ok((await ids('rejected')).includes(second));
    assert.ok(!(await ids('pending')).includes(first));
    assert.equal((await community(`/review/${first}/reject`, { method: 'PUT', json: { reason: 'x' } })).status, 409);
  });

  test('settings keep a trimmed name and refuse an empty one', async () => {
    assert.equal((await community('', { method: 'PUT', json: { name: ' 东湖花园二期 ', description: '新简介' } })).status, 200);
    assert.deepEqual((({ name, description }) => ({ name, description }))((await community('')).data), { name: '东湖花园二期', description: '新简介' });
    const empty = await community('', { method: 'PUT', json: { name: '', description: '' } });
    assert.deepEqual([empty.status, empty.msg], [400, '社区名称不能为空']);
  });

  test('accounts that do not manage the community are refused with 403', async () => {
    for (const who of ['station', 'region', 'admin']) {
      assert.equal((await call('GET', '/api/v3/auth/my-community', { token: tokens[who] })).status, 403, who);
      assert.equal((await call('GET', '/api/v3/communities/201/dashboard', { token: tokens[who] })).status, 403, who);
    }
    assert.equal((await call('GET', '/api/v3/communities/202', { token: tokens.community })).status, 403);
  });
});

describe("the console's community on the station's pages", T, () => {
  const station = (path) => call('GET', `/api/v3/station/101${path}`, { token: tokens.station });
  // Every figure the station's pages show for 东湖花园, beside the console's own.
  async function figures() {
    const overview = (await station('/community-overview')).data.communities.find((c) => c.communityId === 201);
    return {
      console: (await call('GET', '/api/v3/communities/201/dashboard', { token: tokens.community })).data,
      overview,
      region: (await station('/region-communities')).data.communities.find((c) => c.communityId === 201).memberCount,
      covered: (await station('/covered-communities')).data.communities.find((c) => c.communityId === 201).memberCount,
      stats: (await station('/community-stats')).data.find((s) => s.communityId === 201).residentCount,
    };
  }
  const assertAgree = (f) => {
    const { memberCount } = f.console.community;
    assert.deepEqual([f.overview.memberCount, f.region, f.covered, f.stats], [memberCount, memberCount, memberCount, memberCount]);
    assert.equal(f.overview.pendingReviewCount, f.console.pendingReviewCount);
  };

  test('show the members and the pending reviews the console counts, also after a removal and a decision', async () => {
    const before = await figures();
    assertAgree(before);
    const { list } = (await call('GET', '/api/v3/communities/201/members?pageSize=100', { token: tokens.community })).data;
    assert.equal(before.console.community.memberCount, list.filter((m) => m.status !== 'left').length);
    const overview = (await station('/community-overview')).data;
    assert.equal(overview.totalMembers, overview.communities.reduce((n, c) => n + c.memberCount, 0));

    const member = list.find((m) => m.role !== 'manager' && m.status === 'active').id;
    assert.equal((await call('DELETE', `/api/v3/communities/201/members/${member}`, { token: tokens.community })).status, 200);
    const review = (await call('GET', '/api/v3/communities/201/review?status=pending', { token: tokens.community })).data.list[0].id;
    assert.equal((await call('PUT', `/api/v3/communities/201/review/${review}/approve`, { token: tokens.community })).status, 200);
    const after = await figures();
    assertAgree(after);
    assert.deepEqual(
      [after.console.community.memberCount, after.console.pendingReviewCount],
      [before.console.community.memberCount - 1, before.console.pendingReviewCount - 1],
    );
  });
});
