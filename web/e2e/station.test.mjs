// @ts-check
// The station home in Chromium with the host stand-in, the demo back end and its map vendor:
// the seeded figures and the coverage map drawn by the vendor's scripts, names kept as text in
// the vendor's labels, the vendor that never becomes ready, a failing map configuration, and the
// card and the full-screen map loading the vendor at the same time; and a map that live
// updates leave alone.
import { after, before, describe, test } from 'node:test';
import assert from 'node:assert/strict';
import { PHONES, startPagesRig } from './pages-rig.mjs';
import { mapVendorCalls, setMapVendor } from './mapvendor.mjs';

const READY = '[data-testid="coverage-map"][data-status="ready"]';
const MAP_FAILED = '[StationCoverageMap] 地图加载失败:';

/** @type {Awaited<ReturnType<typeof startPagesRig>>} */ let rig;

before(async () => {
  rig = await startPagesRig();
}, { timeout: 120_000 });
after(async () => rig?.close(), { timeout: 30_000 });

/** A fresh back end, its vendor in the given mode, and a station master's home page. */
async function openHome(/** @type {{ mode?: 'ready' | 'never-ready', faults?: object[] }} */ { mode = 'ready', faults = [] } = {}) {
  await rig.control('POST', '/__test/reset');
  await setMapVendor(rig.backend.origin, { mode });
  for (const fault of faults) await rig.control('POST', '/__test/faults', fault);
  const opened = await rig.openAs(PHONES.station, '/', { mapVendor: true });
  await opened.page.getByTestId('station-home').waitFor();
  return opened;
}

/** The back end's journal entries of one GET path. */
const gets = (/** @type {string} */ p) => rig.journaled('GET', p);

const writeRestored = (/** @type {import('playwright-core').Page} */ page) =>
  page.evaluate(() => document.write === Document.prototype.write);

/** Waits until the vendor has heard of a map whose labels are `labels`, and returns it. */
async function mapWithLabels(/** @type {string[]} */ labels) {
  const end = Date.now() + 15_000;
  for (;;) {
    const { maps } = await mapVendorCalls(rig.backend.origin);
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
      await page.getByText('4 个小区 · 1315 人').waitFor();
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
      assert.equal((await mapVendorCalls(rig.backend.origin)).scriptRuns, 1);
      assert.equal((await gets('/api/js')).length, 2, 'the bootstrap: its text, then its script element');
      assert.equal((await gets('/map-vendor/main.js')).length, 2, 'the main script: its text, then its script element');
      const configs = await gets('/api/v3/map/config');
      assert.ok(configs.length >= 1 && configs.every((/** @type {any} */ e) => !('authorization' in e.headers)), 'the configuration goes without the session');
      assert.equal(await writeRestored(page), true);
      await rig.screenshot(page, 'station-home');
      await rig.screenshot(page, 'station-home-whole', { height: 1480 });

      await page.getByRole('button', { name: '全屏' }).click();
      const layer = page.getByRole('dialog', { name: '覆盖地图全屏' });
      await layer.locator(READY).waitFor();
      await layer.getByText('东湖一号站').waitFor();
      await rig.screenshot(page, 'station-home-fullscreen');
      assert.equal((await mapVendorCalls(rig.backend.origin)).scriptRuns, 1, 'the full-screen map reuses the loaded API');
      await page.keyboard.press('Escape');
      await layer.waitFor({ state: 'detached' });

      await page.getByText('待采购').click();
      await page.waitForURL(`${rig.server.origin}/orders`);
      assert.deepEqual(await problems(), []);
    } finally {
      await context.close();
    }
  });

  test('polls and the counts they raise leave the map as it was: no new map, at full strength', { timeout: 120_000 }, async () => {
    const { context, page, problems } = await openHome();
    try {
      await mapWithLabels(REGION_LABELS);
      await page.locator(READY).waitFor();
      const mapsDrawn = (await mapVendorCalls(rig.backend.origin)).maps.length;
      const bellCount = () => document.querySelector('.ant-layout-header .anticon-bell')?.closest('.ant-badge')?.querySelector('.ant-badge-count')?.textContent ?? '';
      const bellBefore = await page.evaluate(bellCount);

      // A new order and a new message at the back end: the counters' polls find them and the
      // counts rise, and the map's inputs stay as they were.
      const pushedAt = Date.now();
      await rig.control('POST', '/__test/stream/push', { event: 'new_order', persist: 'order', data: { orderTitle: '有机蔬菜 1 份' } });
      await rig.control('POST', '/__test/stream/push', { event: 'notification', persist: 'inbox', data: { title: '审核通过', content: '闲物已上架' } });
      await page.waitForFunction(`(${bellCount})() !== ${JSON.stringify(bellBefore)}`, null, { timeout: 75_000 });
      assert.ok((await rig.journal((e) => Date.parse(e.time) > pushedAt)).length > 0, 'polled after the push');

      assert.equal((await mapVendorCalls(rig.backend.origin)).maps.length, mapsDrawn, 'no new map at the vendor');
      const shown = await page.getByTestId('coverage-map').evaluate((box) => {
        const map = /** @type {HTMLElement} */ (box.firstElementChild);
        return { opacity: getComputedStyle(map).opacity, moving: map.getAnimations().length, status: box.getAttribute('data-status') };
      });
      assert.deepEqual(shown, { opacity: '1', moving: 0, status: 'ready' });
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
      assert.equal((await mapVendorCalls(rig.backend.origin)).scriptRuns, 1);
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
        await page.getByText('4 个小区 · 1315 人').waitFor();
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

      assert.equal((await mapVendorCalls(rig.backend.origin)).scriptRuns, 1);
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
