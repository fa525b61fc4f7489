// @ts-check
// The station home in Chromium with the host stand-in, the demo back end and its map vendor:
// the seeded figures and the coverage map drawn by the vendor's scripts, names kept as text in
// the vendor's labels, the vendor that never becomes ready, a failing map configuration, and the
// card and the full-screen map loading the vendor at the same time.
import { after, before, describe, test } from 'node:test';
import assert from 'node:assert/strict';
import fs from 'node:fs';
import path from 'node:path';
import { fileURLToPath } from 'node:url';
import { launchChromium, watchPage } from './browser.mjs';
import { serveDist } from './server.mjs';
import { installStandin } from './standin.mjs';
import { DIST, requireDist } from './paths.mjs';
import { backendControl, startBackend } from './backend.mjs';
import { mapVendorCalls, routeMapVendor, setMapVendor } from './mapvendor.mjs';

// The back-end origin compiled into the bundle; the stand-in routes it to the test's back end.
const BUILT_ORIGIN = 'http://127.0.0.1:8787';
const STREAM = `${BUILT_ORIGIN}/api/v3/notification-stream`;
const ARTEFACTS =
  process.env.QUENMAR_TEST_ARTIFACTS ?? fileURLToPath(new URL('../../build/test-artifacts', import.meta.url));
const READY = '[data-testid="coverage-map"][data-status="ready"]';
const MAP_FAILED = '[StationCoverageMap] 地图加载失败:';

/** @type {Awaited<ReturnType<typeof serveDist>>} */ let server;
/** @type {import('playwright-core').Browser} */ let browser;
/** @type {Awaited<ReturnType<typeof startBackend>>} */ let backend;

before(async () => {
  requireDist();
  server = await serveDist(DIST);
  browser = await launchChromium();
  backend = await startBackend();
}, { timeout: 60_000 });

after(async () => {
  await browser?.close();
  await server?.close();
  backend?.proc.kill();
}, { timeout: 30_000 });

const control = (/** @type {string} */ method, /** @type {string} */ p, /** @type {unknown} */ body = undefined) =>
  backendControl(backend.origin, method, p, body);

async function stationToken() {
  const start = await control('POST', '/api/v3/auth/desktop-login/start', {});
  await control('POST', '/__test/qr/approve', { sessionId: start.sessionId });
  const status = await fetch(`${backend.origin}/api/v3/auth/desktop-login/status?sessionId=${start.sessionId}&pollKey=${start.pollKey}`).then((r) => r.json());
  return /** @type {string} */ (status.data.token);
}

/** A fresh back end, its vendor in the given mode, and a station master's home page. */
async function openHome(/** @type {{ mode?: 'ready' | 'never-ready', faults?: object[] }} */ { mode = 'ready', faults = [] } = {}) {
  await control('POST', '/__test/reset');
  await setMapVendor(backend.origin, { mode });
  for (const fault of faults) await control('POST', '/__test/faults', fault);
  const token = await stationToken();
  const context = await browser.newContext({ viewport: { width: 1280, height: 800 } });
  await installStandin(context, {}, { state: { token }, http: { allow: [BUILT_ORIGIN], route: { [BUILT_ORIGIN]: backend.origin } } });
  // The stream has its own tests; a 204 tells the event source not to reconnect.
  await context.route(`${STREAM}**`, (route) => route.fulfill({ status: 204 }));
  await routeMapVendor(context, backend.origin);
  const page = await context.newPage();
  page.setDefaultTimeout(20_000);
  const problems = await watchPage(page);
  await page.goto(`${server.origin}/`, { waitUntil: 'load' });
  await page.getByTestId('station-home').waitFor();
  return { context, page, problems };
}

/** The back end's journal entries of one GET path. */
const gets = async (/** @type {string} */ p) =>
  (await control('GET', '/__test/journal')).filter((/** @type {any} */ e) => e.method === 'GET' && e.path === p);

const writeRestored = (/** @type {import('playwright-core').Page} */ page) =>
  page.evaluate(() => document.write === Document.prototype.write);

/** The page at the window's size, or as tall as `height` to take in all of it. */
async function screenshot(/** @type {import('playwright-core').Page} */ page, /** @type {string} */ name, height = 800) {
  fs.mkdirSync(ARTEFACTS, { recursive: true });
  await page.setViewportSize({ width: 1280, height });
  await page.screenshot({ path: path.join(ARTEFACTS, `${name}.png`) });
  await page.setViewportSize({ width: 1280, height: 800 });
}

/** Waits until the vendor has heard of a map whose labels are `labels`, and returns it. */
async function mapWithLabels(/** @type {string[]} */ labels) {
  const end = Date.now() + 15_000;
  for (;;) {
    const { maps } = await mapVendorCalls(backend.origin);
    const found = maps.find((m) => JSON.stringify(m.overlays('Label').map((l) => l.content)) === JSON.stringify(labels));
    if (found) return found;
    if (Date.now() > end) {
      throw new Error(`no map labelled ${labels}: ${JSON.stringify(maps.map((m) => m.overlays('Label').map((l) => l.content)))}`);
    }
    await new Promise((r) => setTimeout(r, 100));
  }
}

const REGION_LABELS = ['运营方', '湖畔二号站', '珞珈三号站', '东湖花园', '湖畔小区', '珞珈山庄'];

describe('the station home against the demo back end', { timeout: 240_000 }, () => {
  test('shows the seeded figures and the coverage map the vendor drew, in the card and full screen', { timeout: 90_000 }, async () => {
    const { context, page, problems } = await openHome();
    try {
      await page.getByText('数据实时更新 · 新单弹窗提醒运行中').waitFor();
      await page.getByText('¥356.50').waitFor();
      await page.getByText('¥8,230.50').waitFor();
      await page.getByText('4 个小区 · 2110 人').waitFor();
      await page.getByText('已购 30 格 · 附近 2 站 · 3 小区').first().waitFor();
      await page.getByText('待采购').waitFor();
      await page.locator(READY).waitFor();

      // The station is the region's operator: its cells, all circles with a radius, every marker.
      const map = await mapWithLabels(REGION_LABELS);
      assert.equal(map.overlays('Polygon').length, 30);
      assert.deepEqual(map.overlays('Circle').map((c) => c.radius), [800, 900, 700]);
      assert.equal(map.options.zoom, 13);
      assert.equal(map.options.mapTypeId, 'satellite');
      await page.locator('[data-demo-label]', { hasText: '珞珈山庄' }).waitFor();

      // One main script ran, though the bootstrap asked for it too; each text was checked once.
      assert.equal((await mapVendorCalls(backend.origin)).scriptRuns, 1);
      assert.equal((await gets('/api/js')).length, 2, 'the bootstrap: its text, then its script element');
      assert.equal((await gets('/map-vendor/main.js')).length, 2, 'the main script: its text, then its script element');
      const configs = await gets('/api/v3/map/config');
      assert.ok(configs.length >= 1 && configs.every((/** @type {any} */ e) => !('authorization' in e.headers)), 'the configuration goes without the session');
      assert.equal(await writeRestored(page), true);
      await screenshot(page, 'station-home', 1480);

      await page.getByRole('button', { name: '全屏' }).click();
      const layer = page.getByRole('dialog', { name: '覆盖地图全屏' });
      await layer.locator(READY).waitFor();
      await layer.getByText('东湖一号站').waitFor();
      await screenshot(page, 'station-home-fullscreen');
      assert.equal((await mapVendorCalls(backend.origin)).scriptRuns, 1, 'the full-screen map reuses the loaded API');
      await page.keyboard.press('Escape');
      await layer.waitFor({ state: 'detached' });

      await page.getByText('待采购').click();
      await page.waitForURL(`${server.origin}/orders`);
      assert.deepEqual(await problems(), []);
    } finally {
      await context.close();
    }
  });

  test("keeps the back end's names as text in the vendor's labels", { timeout: 60_000 }, async () => {
    const name = '<img src=x onerror="window.__injected=1">湖景苑';
    const communities = [{ communityId: 299, name, memberCount: 10, distanceKm: 0.3, latitude: 30.553, longitude: 114.362 }];
    const { context, page, problems } = await openHome({
      faults: [{ method: 'GET', path: '/api/v3/station/101/region-communities', steps: [{ status: 200, json: { code: 0, msg: 'ok', data: { communities } } }] }],
    });
    try {
      await mapWithLabels(['运营方', '湖畔二号站', '珞珈三号站', name.replace(/&/g, '&amp;').replace(/</g, '&lt;').replace(/>/g, '&gt;').replace(/"/g, '&quot;')]);
      const label = page.locator('[data-demo-label]', { hasText: '湖景苑' });
      await label.waitFor();
      assert.equal(await label.textContent(), name);
      assert.equal(await label.locator('img').count(), 0);
      assert.equal(await page.evaluate(() => /** @type {any} */ (window).__injected), undefined);
      assert.deepEqual(await problems(), []);
    } finally {
      await context.close();
    }
  });

  test('a vendor that never defines its map times out with the diagnosis, and the rest of the page works', { timeout: 90_000 }, async () => {
    const { context, page, problems } = await openHome({ mode: 'never-ready' });
    try {
      await page.getByText('加载地图 SDK…').first().waitFor();
      await page.getByText('¥8,230.50').waitFor();
      await page
        .getByText('腾讯地图 SDK 初始化超时 (qq=undefined, maps=missing, Map=undefined)（加载地图 SDK…）')
        .waitFor({ timeout: 45_000 });
      assert.equal(await writeRestored(page), true);
      assert.equal(await page.locator('#tmap-v2-sdk').count(), 0);
      assert.equal((await mapVendorCalls(backend.origin)).scriptRuns, 1);
      const unexpected = (await problems()).filter((p) => !p.includes(MAP_FAILED));
      assert.deepEqual(unexpected, []);
    } finally {
      await context.close();
    }
  });

  for (const [name, step, text] of [
    ['an error answer', { status: 500, json: { error: '地图服务未开通' } }, /^地图服务未开通（获取地图配置…）$/],
    ['an answer without a key', { status: 200, json: {} }, /^TencentMap:WebMapKey 未配置（获取地图配置…）$/],
    ['no connection', { drop: true }, /^error sending request for url \(http:\/\/127\.0\.0\.1:8787\/api\/v3\/map\/config\).*（获取地图配置…）$/],
  ]) {
    test(`a map configuration with ${name} shows the map's failure state beside a working page`, { timeout: 60_000 }, async () => {
      const { context, page, problems } = await openHome({
        faults: [{ method: 'GET', path: '/api/v3/map/config', steps: [step, step, step, step] }],
      });
      try {
        await page.getByText(/** @type {RegExp} */ (text)).waitFor();
        await page.getByText('¥356.50').waitFor();
        await page.getByText('4 个小区 · 2110 人').waitFor();
        assert.equal((await gets('/api/js')).length, 0, 'no vendor script without a key');
        const unexpected = (await problems()).filter((p) => !p.includes(MAP_FAILED) && !/request failed: .*\/api\/v3\/map\/config/.test(p));
        assert.deepEqual(unexpected, []);
      } finally {
        await context.close();
      }
    });
  }

  test('the card and the full-screen map loading at once share one load of the vendor', { timeout: 60_000 }, async () => {
    const { context, page, problems } = await openHome({
      faults: [{ method: 'GET', path: '/api/js', steps: [{ delayMs: 3_000 }] }],
    });
    try {
      await page.getByText('加载地图 SDK…').first().waitFor();
      await page.getByRole('button', { name: '全屏' }).click();
      const layer = page.getByRole('dialog', { name: '覆盖地图全屏' });
      await layer.getByText('加载地图 SDK…').waitFor();
      await layer.locator(READY).waitFor();
      await page.keyboard.press('Escape');
      await page.locator(READY).waitFor();

      assert.equal((await mapVendorCalls(backend.origin)).scriptRuns, 1);
      assert.equal((await gets('/api/js')).length, 2);
      assert.equal((await gets('/map-vendor/main.js')).length, 2);
      assert.equal(await page.locator('#tmap-v2-sdk').count(), 1);
      assert.equal(await writeRestored(page), true);
      assert.deepEqual(await problems(), []);
    } finally {
      await context.close();
    }
  });
});
