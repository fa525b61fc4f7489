// Run: node --test tools/demo-backend/
// The station, grid and region answers in the fields the pages read, who may read and change
// them, and the demo map vendor.
import { after, before, describe, test } from 'node:test';
import assert from 'node:assert/strict';
import { spawn } from 'node:child_process';
import { fileURLToPath } from 'node:url';

const SERVER = fileURLToPath(new URL('./server.mjs', import.meta.url));
const T = { timeout: 15_000 };

let proc;
let origin;

before(async () => {
  proc = spawn(process.execPath, [SERVER, '--port', '0'], { stdio: ['ignore', 'pipe', 'inherit'] });
  origin = await new Promise((resolve, reject) => {
    let out = '';
    const timer = setTimeout(() => reject(new Error('no listening line')), 5000);
    proc.stdout.setEncoding('utf8').on('data', (d) => {
      out += d;
      const m = /demo-backend listening on (http:\/\/\S+)\n/.exec(out);
      if (m) {
        clearTimeout(timer);
        resolve(m[1]);
      }
    });
  });
});
after(() => proc?.kill());

async function call(method, path, { token, json } = {}) {
  const headers = {};
  if (token) headers.Authorization = `Bearer ${token}`;
  if (json !== undefined) headers['Content-Type'] = 'application/json';
  const res = await fetch(origin + path, { method, headers, body: json === undefined ? undefined : JSON.stringify(json) });
  const text = await res.text();
  let body = null;
  try {
    body = JSON.parse(text);
  } catch {
    // Scripts of the map vendor.
  }
  return { status: res.status, body, text, type: res.headers.get('content-type') };
}

async function login(phone) {
  const start = (await call('POST', '/api/v3/auth/desktop-login/start', { json: {} })).body.data;
  await call('POST', '/__test/qr/approve', { json: { sessionId: start.sessionId, phone } });
  return (await call('GET', `/api/v3/auth/desktop-login/status?sessionId=${start.sessionId}&pollKey=${start.pollKey}`)).body.data.token;
}

const STATION = '13800000001';
const COMMUNITY = '13800000002';
const REGION = '13800000003';

const isInt = (v) => Number.isInteger(v);
const isNum = (v) => typeof v === 'number' && Number.isFinite(v);
const isText = (v) => typeof v === 'string' && v !== '';
const maybe = (check) => (v) => v === null || v === undefined || check(v);
const every = (list, fields) => Array.isArray(list) && list.length > 0 && list.every((item) => Object.entries(fields).every(([k, check]) => check(item[k])));

describe('station, grid and region answers', () => {
  let station;
  before(async () => {
    await call('POST', '/__test/reset');
    station = await login(STATION);
  });

  test("the station master's answers carry the fields the pages read", T, async () => {
    const cases = [
      ['/api/v3/station/overview', (d) => ['pendingCount', 'monthlyIncome', 'pendingReviewCount', 'entrustPaidCount', 'entrustPurchasingCount', 'entrustPurchasedCount', 'servicePendingCount', 'serviceActiveCount', 'serviceCompletedCount', 'idleVerifyCount', 'pendingIdentityCount', 'pendingOfferCount', 'pendingStationServiceCount', 'pendingDemandCount'].every((k) => isNum(d[k]))],
      ['/api/v3/station/my', (d) => isInt(d.station.id) && isText(d.station.name) && isNum(d.station.latitude) && isNum(d.station.longitude) && 'absorbedRegionConfigId' in d.station && isNum(d.station.verificationFeeAmount)],
      ['/api/v3/grids/mine', (d) => every(d.purchases, { id: isInt, regionConfigId: isInt, cellKeysJson: (v) => Array.isArray(JSON.parse(v)) })],
      ['/api/v3/global-config/public', (d) => d.defaultCoverageRadiusMeters > 0],
      ['/api/v3/grids/9/stations', (d) => isInt(d.operatorStationId) && d.minSpacingMeters > 0 && d.cellKeys.every((k) => /^-?\d+_-?\d+$/.test(k)) && every(d.stations, { stationId: isInt, stationName: isText, lat: maybe(isNum), lng: maybe(isNum), isOperatorStation: (v) => typeof v === 'boolean', isAbsorbed: (v) => typeof v === 'boolean', stationSpacingRadiusMeters: maybe(isNum), coverageRadiusMeters: maybe(isNum) })],
      ['/api/v3/station/101/region-communities', (d) => every(d.communities, { communityId: isInt, name: isText, memberCount: isInt, distanceKm: isNum, latitude: maybe(isNum), longitude: maybe(isNum) })],
      ['/api/v3/station/101/community-overview', (d) => isInt(d.totalCommunities) && isInt(d.totalMembers) && every(d.communities, { communityId: isInt, communityName: isText, memberCount: isInt, servicePointCount: isInt, pendingReviewCount: isInt, latitude: isNum, longitude: isNum, managerNickname: maybe(isText), managerUserId: maybe(isInt), recentMembers: Array.isArray }) && every(d.communities[0].recentMembers, { userId: isInt, nickname: maybe(isText), avatar: maybe(isText), phone: maybe(isText), joinedAt: isText })],
      ['/api/v3/grid/revenue/summary?stationId=101&period=week', (d) => d.trend.length === 7 && every(d.trend, { period: (v) => /^\d\d-\d\d$/.test(v), revenue: isNum })],
      ['/api/v3/grid/revenue/summary?stationId=101', (d) => d.trend.length === 30],
      ['/api/v3/station/101/covered-communities', (d) => d.totalCovered === d.communities.length && every(d.communities, { communityId: isInt, name: isText, memberCount: maybe(isInt), coverageType: isText, distanceKm: maybe(isNum), bindingStatus: isText })],
      ['/api/v3/station/101/community-stats', (d) => every(d, { communityId: isInt, communityName: isText, residentCount: isInt, adManagementFeeRate: maybe(isNum) })],
      ['/api/v3/station/101/applications', (d) => every(d, { communityId: isInt, communityName: isText, applicantName: isText, contactInfo: isText, appliedAt: isText, adManagementFeeRate: maybe(isNum) })],
      ['/api/v3/station/101/community/201/search-users?keyword=%E9%99%88', (d) => d.length === 1 && every(d, { userId: isInt, nickName: isText, phoneNumber: isText })],
      ['/api/v3/region/9/income', (d) => isText(d.gridName) && ['monthlyRegionFee', 'cumulativeRegionFee', 'pendingAmount'].every((k) => isNum(d[k])) && isInt(d.pendingCount) && every(d.details, { stationId: isInt, stationName: isText, sysOrderNo: maybe(isText), orderId: isInt, totalAmount: isNum, toolUsageFeeAmount: isNum, toolUsageFeeRate: isNum, executionStatus: isText, createdAt: isText })],
      ['/api/v3/grids/mine/pending-stations', (d) => every(d.grids, { purchaseId: isInt, gridName: isText, pendingCount: isInt }) && every(d.grids[0].stations, { stationId: isInt, stationName: isText, address: maybe(isText), createdAt: isText })],
    ];
    for (const [path, check] of cases) {
      const { status, body } = await call('GET', path, { token: station });
      assert.equal(status, 200, path);
      assert.ok(check(body.data), `${path}: ${JSON.stringify(body.data).slice(0, 300)}`);
    }
  });

  test("another role, or another station's id, is refused; unknown ids are not found", T, async () => {
    const community = await login(COMMUNITY);
    const region = await login(REGION);
    const cases = [
      [community, 'GET', '/api/v3/station/101/covered-communities', 403],
      [community, 'GET', '/api/v3/region/9/income', 403],
      [community, 'POST', '/api/v3/station/105/approve', 403],
      [region, 'GET', '/api/v3/station/101/community-stats', 403],
      [station, 'GET', '/api/v3/station/102/covered-communities', 403],
      [station, 'GET', '/api/v3/grid/revenue/summary?stationId=102&period=week', 403],
      [station, 'GET', '/api/v3/grid/revenue/summary?stationId=101&period=year', 400],
      [station, 'GET', '/api/v3/region/7/income', 404],
      [station, 'GET', '/api/v3/grids/7/stations', 404],
      [station, 'GET', '/api/v3/station/101/community/999/search-users?keyword=a', 404],
      [station, 'GET', '/api/v3/station/101/nothing', 404],
      [station, 'POST', '/api/v3/station/999/approve', 404],
      [station, 'PUT', '/api/v3/station/101/community/201/bind', 400],
      [region, 'GET', '/api/v3/region/9/income', 200],
    ];
    for (const [token, method, path, status] of cases) {
      const json = method === 'PUT' ? { adManagementFeeRate: 'ten' } : undefined;
      assert.equal((await call(method, path, { token, json })).status, status, `${method} ${path}`);
    }
    assert.deepEqual((await call('GET', '/api/v3/grids/mine', { token: community })).body.data, { purchases: [] });
    assert.equal((await call('GET', '/api/v3/station/my', { token: community })).body.data.station, null);
  });

  test('what the pages change stays changed, a repeated transition is refused, and reset restores it', T, async () => {
    const region = await login(REGION);
    const steps = [
      [station, 'PUT', '/api/v3/station/101/community/202/respond', { accept: true, designatedManagerUserId: null }, 200],
      [station, 'PUT', '/api/v3/station/101/community/202/respond', { accept: false, designatedManagerUserId: null }, 409],
      [station, 'PUT', '/api/v3/station/101/community/202/bind', { adManagementFeeRate: 0.15, designatedManagerUserId: 41 }, 200],
      [station, 'PUT', '/api/v3/station/101/community/203/bind', { adManagementFeeRate: 0.15, designatedManagerUserId: null }, 409],
      [station, 'DELETE', '/api/v3/station/101/community/201/unbind', undefined, 200],
      [station, 'DELETE', '/api/v3/station/101/community/201/unbind', undefined, 409],
      [region, 'POST', '/api/v3/station/105/approve', undefined, 200],
      [station, 'POST', '/api/v3/station/105/reject', undefined, 409],
      [region, 'PUT', '/api/v3/region/9/rename', { DisplayName: '  东湖新区 ' }, 200],
      [region, 'PUT', '/api/v3/region/9/rename', { DisplayName: '   ' }, 400],
    ];
    for (const [token, method, path, json, status] of steps) {
      assert.equal((await call(method, path, { token, json })).status, status, `${method} ${path} ${JSON.stringify(json)}`);
    }
    const data = async (path, token = station) => (await call('GET', path, { token })).body.data;
    const statuses = Object.fromEntries((await data('/api/v3/station/101/covered-communities')).communities.map((c) => [c.communityId, c.bindingStatus]));
    assert.deepEqual(statuses, { 201: 'free', 202: 'active', 203: 'free', 204: 'bound_by_other' });
    assert.deepEqual(await data('/api/v3/station/101/community-stats'), [{ communityId: 202, communityName: '湖畔小区', residentCount: 560, adManagementFeeRate: 0.15 }]);
    assert.deepEqual(await data('/api/v3/station/101/applications'), []);
    assert.equal((await data('/api/v3/region/9/income', region)).gridName, '东湖新区');
    const pending = (await data('/api/v3/grids/mine/pending-stations', region)).grids[0];
    assert.deepEqual([pending.pendingCount, pending.stations.map((s) => s.stationId)], [1, [106]]);
    assert.equal((await call('POST', '/api/v3/grids/reservations/release', { token: region })).body.data.releasedCount, 2);
    assert.equal((await call('POST', '/api/v3/grids/reservations/release', { token: region })).body.data.releasedCount, 0);

    await call('POST', '/__test/reset');
    const again = await login(STATION);
    assert.equal((await data('/api/v3/station/101/applications', again)).length, 1);
    assert.equal((await data('/api/v3/region/9/income', again)).gridName, '东湖片区');
    station = again;
  });
});

describe('the demo map vendor', () => {
  before(async () => call('POST', '/__test/reset'));

  test('the configuration answers the key without the envelope or a session', T, async () => {
    assert.deepEqual((await call('GET', '/api/v3/map/config')).body, { key: 'demo-map-key' });
  });

  test('the bootstrap names the main script on the origin pages know the vendor by; an unknown key is refused', T, async () => {
    const boot = await call('GET', '/api/js?v=2.exp&key=demo-map-key');
    assert.equal(boot.status, 200);
    assert.match(boot.type, /^text\/javascript/);
    assert.ok(boot.text.includes('qq.maps.__load'));
    assert.ok(boot.text.includes(`getScript("${origin}/map-vendor/main.js")`), boot.text);
    assert.equal((await call('GET', '/api/js?v=2.exp&key=other')).status, 403);

    await call('POST', '/__test/map', { json: { scriptOrigin: 'http://127.0.0.1:8787' } });
    assert.ok((await call('GET', '/api/js?v=2.exp&key=demo-map-key')).text.includes('getScript("http://127.0.0.1:8787/map-vendor/main.js")'));
    await call('POST', '/__test/map', { json: { mainScriptUrl: 'https://evil.example/main.js' } });
    assert.ok((await call('GET', '/api/js?v=2.exp&key=demo-map-key')).text.includes('getScript("https://evil.example/main.js")'));
    assert.equal((await call('POST', '/__test/map', { json: { mode: 'sleepy' } })).status, 400);
    await call('DELETE', '/__test/map');
  });

  test('both modes carry the markers a page checks for; only the ready one defines anything', T, async () => {
    for (const mode of ['ready', 'never-ready']) {
      await call('POST', '/__test/map', { json: { mode } });
      const boot = (await call('GET', '/api/js?v=2.exp&key=demo-map-key')).text;
      const main = (await call('GET', '/map-vendor/main.js')).text;
      assert.ok(boot.includes('qq.maps.__load') && main.includes('qq.maps.Map'), mode);
      assert.equal(/window\.qq\s*=/.test(boot), mode === 'ready', mode);
      assert.ok(main.includes(`var MODE = '${mode}'`), mode);
    }
    await call('DELETE', '/__test/map');
  });

  test('a probing main script tries the bridge and reports it; the probe is off unless asked for', T, async () => {
    assert.ok((await call('GET', '/map-vendor/main.js')).text.includes('var PROBE_BRIDGE = false;'));
    await call('POST', '/__test/map', { json: { probeBridge: true } });
    const main = (await call('GET', '/map-vendor/main.js')).text;
    assert.ok(main.includes('var PROBE_BRIDGE = true;'));
    assert.ok(main.includes("cmd: 'get_token'") && main.includes("new CustomEvent('quenmar-ipc'"), 'it sends the bridge request for the token');
    for (const bad of [{ probeBridge: 'yes' }, { probeBridge: 1 }]) {
      assert.equal((await call('POST', '/__test/map', { json: bad })).status, 400, JSON.stringify(bad));
    }
    assert.equal((await call('GET', '/__test/map')).body.data.probeBridge, true);

    const found = { origin: 'quenmar://map', qt: 'undefined', top: 'blocked', heard: [] };
    await call('POST', '/__test/map/probe', { json: found });
    assert.deepEqual((await call('GET', '/__test/map')).body.data.probes, [found]);
    for (const bad of [[found], 'x']) assert.equal((await call('POST', '/__test/map/probe', { json: bad })).status, 400);
    await call('DELETE', '/__test/map');
    assert.deepEqual((await call('GET', '/__test/map')).body.data, {
      mode: 'ready', scriptOrigin: null, mainScriptUrl: null, probeBridge: false, calls: [], probes: [],
    });
  });

  test('calls reported by a page are kept for the tests and forgotten on reset', T, async () => {
    await call('POST', '/__test/map/calls', { json: [{ type: 'Map', id: 1 }, { type: 'Label', options: { content: 'x' } }] });
    assert.deepEqual((await call('GET', '/__test/map')).body.data.calls.map((c) => c.type), ['Map', 'Label']);
    assert.equal((await call('POST', '/__test/map/calls', { json: { type: 'Map' } })).status, 400);
    await call('POST', '/__test/reset');
    assert.deepEqual((await call('GET', '/__test/map')).body.data.calls, []);
  });
});
