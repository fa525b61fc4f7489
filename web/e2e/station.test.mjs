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

before(
  async () => {
    rig = await startPagesRig();
  },
  { timeout: 120_000 },
);
after(async () => rig?.close(), { timeout: 30_000 });

/** A fresh back end, its vendor in the given mode, and a station master's home page. */
async function openHome(
  /** @type {{ mode?: 'ready' | 'never-ready', faults?: object[] }} */ { mode = 'ready', faults = [] } = {},
) {
  await rig.control('POST', '/__test/reset');
  await setMapVendor(rig.backend.origin, { mode });
  for (const fault of faults) await rig.control('POST', '/__test/faults', fault);
  const opened = await rig.openAs(PHONES.station, '/', { mapVendor: true });
  await opened.page.getByTestId('station-home').waitFor();
  return opened;
}

/** The back end's journal entries of one GET path. */
const gets = (/** @type {string} */ p) => rig.journaled('GET', p);

/** The coverage maps' frames of the page: the card's first, then the full-screen map's. */
const mapFrames = (/** @type {import('playwright-core').Page} */ page) =>
  page
    .frames()
    .filter((frame) => frame !== page.mainFrame() && new URL(frame.url()).pathname === '/map-frame/index.html');

/** In each map frame: whether the document's write is the native one again, and how many API markers it holds. */
const frameStates = (/** @type {import('playwright-core').Page} */ page) =>
  Promise.all(
    mapFrames(page).map((frame) =>
      frame.evaluate(() => ({
        writeRestored: document.write === Document.prototype.write,
        markers: document.querySelectorAll('#tmap-v2-sdk').length,
      })),
    ),
  );

/** The card's map, in its frame. */
const cardMap = (/** @type {import('playwright-core').Page} */ page) =>
  page.frameLocator('[data-testid="coverage-map"] iframe').first();

/** Waits until the vendor has heard of a map whose labels are `labels`, and returns it. */
async function mapWithLabels(/** @type {string[]} */ labels) {
  const end = Date.now() + 15_000;
  for (;;) {
    const { maps } = await mapVendorCalls(rig.backend.origin);
    const found = maps.find(
      (m) => JSON.stringify(m.overlays('Label').map((l) => l.content)) === JSON.stringify(labels),
    );
    if (found) return found;
    if (Date.now() > end) {
      throw new Error(
        `no map labelled ${labels}: ${JSON.stringify(maps.map((m) => m.overlays('Label').map((l) => l.content)))}`,
      );
    }
    await new Promise((r) => setTimeout(r, 100));
  }
}

const REGION_LABELS = ['运营方', '湖畔二号站', '珞珈三号站', '东湖花园', '湖畔小区', '珞珈山庄'];

describe('the station home against the demo back end', { timeout: 240_000 }, () => {
  test(
    'shows the seeded figures and the coverage map the vendor drew, in the card and full screen',
    { timeout: 90_000 },
    async () => {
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
        assert.deepEqual(
          map.overlays('Circle').map((c) => c.radius),
          [800, 900, 700],
        );
        assert.equal(map.options.zoom, 13);
        assert.equal(map.options.mapTypeId, 'satellite');
        await cardMap(page).locator('[data-demo-label]', { hasText: '珞珈山庄' }).waitFor();

        // The vendor's scripts ran in the frame, on an origin of their own, not in the page.
        const [frame] = mapFrames(page);
        assert.notEqual(new URL(frame.url()).origin, new URL(page.url()).origin);
        assert.deepEqual(
          await page.evaluate(() => [
            typeof (/** @type {any} */ (window).qq),
            document.querySelectorAll('script[src*="map-vendor"], script[src*="/api/js"]').length,
          ]),
          ['undefined', 0],
        );

        // One main script ran, though the bootstrap asked for it too, and the rebuilds as the
        // region's data arrived reused it; each text was checked once.
        assert.equal((await mapVendorCalls(rig.backend.origin)).scriptRuns, 1);
        assert.equal((await gets('/api/js')).length, 2, 'the bootstrap: its text, then its script element');
        assert.equal(
          (await gets('/map-vendor/main.js')).length,
          2,
          'the main script: its text, then its script element',
        );
        const configs = await gets('/api/v3/map/config');
        assert.ok(
          configs.length >= 1 && configs.every((/** @type {any} */ e) => !('authorization' in e.headers)),
          'the configuration goes without the session',
        );
        assert.deepEqual(await frameStates(page), [{ writeRestored: true, markers: 1 }]);
        await rig.screenshot(page, 'station-home');
        await rig.screenshot(page, 'station-home-whole', { height: 1480 });

        await page.getByRole('button', { name: '全屏' }).click();
        const layer = page.getByRole('dialog', { name: '覆盖地图全屏' });
        await layer.locator(READY).waitFor();
        await layer.getByText('东湖一号站').waitFor();
        await rig.screenshot(page, 'station-home-fullscreen');
        // The full-screen map has a frame of its own, which runs the API once; the texts were checked already.
        assert.equal(
          (await mapVendorCalls(rig.backend.origin)).scriptRuns,
          2,
          'one run of the main script in each frame',
        );
        assert.equal((await gets('/api/js')).length, 3, 'no second check of the bootstrap');
        assert.deepEqual(await frameStates(page), [
          { writeRestored: true, markers: 1 },
          { writeRestored: true, markers: 1 },
        ]);
        await page.keyboard.press('Escape');
        await layer.waitFor({ state: 'detached' });

        await page.getByText('待采购').click();
        await page.waitForURL(`${rig.server.origin}/orders`);
        assert.deepEqual(await problems(), []);
      } finally {
        await context.close();
      }
    },
  );

  test(
    'polls and the counts they raise leave the map as it was: no new map, at full strength',
    { timeout: 120_000 },
    async () => {
      const { context, page, problems } = await openHome();
      try {
        await mapWithLabels(REGION_LABELS);
        await page.locator(READY).waitFor();
        const mapsDrawn = (await mapVendorCalls(rig.backend.origin)).maps.length;
        const bellCount = () =>
          document
            .querySelector('.ant-layout-header .anticon-bell')
            ?.closest('.ant-badge')
            ?.querySelector('.ant-badge-count')?.textContent ?? '';
        const bellBefore = await page.evaluate(bellCount);

        // A new order and a new message at the back end: the counters' polls find them and the
        // counts rise, and the map's inputs stay as they were.
        const pushedAt = Date.now();
        await rig.control('POST', '/__test/stream/push', {
          event: 'new_order',
          persist: 'order',
          data: { orderTitle: '有机蔬菜 1 份' },
        });
        await rig.control('POST', '/__test/stream/push', {
          event: 'notification',
          persist: 'inbox',
          data: { title: '审核通过', content: '闲物已上架' },
        });
        // A function, not a text: the page's policy admits no eval, which a text predicate needs.
        await page.waitForFunction(
          (before) =>
            (document
              .querySelector('.ant-layout-header .anticon-bell')
              ?.closest('.ant-badge')
              ?.querySelector('.ant-badge-count')?.textContent ?? '') !== before,
          bellBefore,
          { timeout: 75_000 },
        );
        assert.ok((await rig.journal((e) => Date.parse(e.time) > pushedAt)).length > 0, 'polled after the push');

        assert.equal((await mapVendorCalls(rig.backend.origin)).maps.length, mapsDrawn, 'no new map at the vendor');
        const shown = await page.getByTestId('coverage-map').evaluate((box) => {
          const map = /** @type {HTMLElement} */ (box.firstElementChild);
          return {
            opacity: getComputedStyle(map).opacity,
            moving: map.getAnimations().length,
            status: box.getAttribute('data-status'),
          };
        });
        assert.deepEqual(shown, { opacity: '1', moving: 0, status: 'ready' });
        assert.deepEqual(await problems(), []);
      } finally {
        await context.close();
      }
    },
  );

  test("keeps the back end's names as text in the vendor's labels", { timeout: 60_000 }, async () => {
    const name = '<img src=x onerror="window.__injected=1">湖景苑';
    const communities = [
      { communityId: 299, name, memberCount: 10, distanceKm: 0.3, latitude: 30.553, longitude: 114.362 },
    ];
    const { context, page, problems } = await openHome({
      faults: [
        {
          method: 'GET',
          path: '/api/v3/station/101/region-communities',
          steps: [{ status: 200, json: { code: 0, msg: 'ok', data: { communities } } }],
        },
      ],
    });
    try {
      await mapWithLabels([
        '运营方',
        '湖畔二号站',
        '珞珈三号站',
        name.replace(/&/g, '&amp;').replace(/</g, '&lt;').replace(/>/g, '&gt;').replace(/"/g, '&quot;'),
      ]);
      const label = cardMap(page).locator('[data-demo-label]', { hasText: '湖景苑' });
      await label.waitFor();
      assert.equal(await label.textContent(), name);
      assert.equal(await label.locator('img').count(), 0);
      assert.equal(await page.evaluate(() => /** @type {any} */ (window).__injected), undefined);
      assert.equal(await mapFrames(page)[0].evaluate(() => /** @type {any} */ (window).__injected), undefined);
      assert.deepEqual(await problems(), []);
    } finally {
      await context.close();
    }
  });

  test(
    'a vendor that never defines its map times out with the diagnosis, and the rest of the page works',
    { timeout: 90_000 },
    async () => {
      const { context, page, problems } = await openHome({ mode: 'never-ready' });
      try {
        await page.getByText('加载地图 SDK…').first().waitFor();
        await page.getByText('¥8,230.50').waitFor();
        await page
          .getByText('腾讯地图 SDK 初始化超时 (qq=undefined, maps=missing, Map=undefined)（加载地图 SDK…）')
          .waitFor({ timeout: 45_000 });
        assert.deepEqual(await frameStates(page), [{ writeRestored: true, markers: 0 }]);
        assert.equal((await mapVendorCalls(rig.backend.origin)).scriptRuns, 1);
        const unexpected = (await problems()).filter((p) => !p.includes(MAP_FAILED));
        assert.deepEqual(unexpected, []);
      } finally {
        await context.close();
      }
    },
  );

  for (const [name, step, text] of [
    ['an error answer', { status: 500, json: { error: '地图服务未开通' } }, /^地图服务未开通（获取地图配置…）$/],
    ['an answer without a key', { status: 200, json: {} }, /^TencentMap:WebMapKey 未配置（获取地图配置…）$/],
    [
      'no connection',
      { drop: true },
      /^error sending request for url \(http:\/\/127\.0\.0\.1:8787\/api\/v3\/map\/config\).*（获取地图配置…）$/,
    ],
  ]) {
    test(
      `a map configuration with ${name} shows the map's failure state beside a working page`,
      { timeout: 60_000 },
      async () => {
        const { context, page, problems } = await openHome({
          faults: [{ method: 'GET', path: '/api/v3/map/config', steps: [step, step, step, step] }],
        });
        try {
          await page.getByText(/** @type {RegExp} */ (text)).waitFor();
          await page.getByText('¥356.50').waitFor();
          await page.getByText('4 个小区 · 1315 人').waitFor();
          assert.equal((await gets('/api/js')).length, 0, 'no vendor script without a key');
          const unexpected = (await problems()).filter(
            (p) => !p.includes(MAP_FAILED) && !/request failed: .*\/api\/v3\/map\/config/.test(p),
          );
          assert.deepEqual(unexpected, []);
        } finally {
          await context.close();
        }
      },
    );
  }

  test(
    'the card and the full-screen map loading at once share one check of the vendor, and each frame runs it once',
    { timeout: 60_000 },
    async () => {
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

        assert.equal((await mapVendorCalls(rig.backend.origin)).scriptRuns, 2);
        assert.equal((await gets('/api/js')).length, 3, 'its text once, its script element in each frame');
        assert.equal((await gets('/map-vendor/main.js')).length, 3, 'its text once, its script element in each frame');
        assert.deepEqual(await frameStates(page), [{ writeRestored: true, markers: 1 }]);
        // The demo vendor reports what it drew in batches; the batch of the full-screen frame that
        // was on its way when the frame closed is cut off with it. That report is the test vendor's,
        // not the page's.
        const VENDOR_REPORT_CUT = /^request failed: \S+\/__test\/map\/calls net::ERR_ABORTED$/;
        assert.deepEqual(
          (await problems()).filter((p) => !VENDOR_REPORT_CUT.test(p)),
          [],
        );
      } finally {
        await context.close();
      }
    },
  );

  test(
    "answers forged in the frame's name are not heard, and the vendor's scripts reach no bridge",
    { timeout: 60_000 },
    async () => {
      await rig.control('POST', '/__test/reset');
      await setMapVendor(rig.backend.origin, { probeBridge: true });
      await rig.control('POST', '/__test/faults', {
        method: 'GET',
        path: '/map-vendor/main.js',
        steps: [{}, { delayMs: 2_000 }],
      });
      const opened = await rig.openAs(PHONES.station, '/', { mapVendor: true });
      const { context, page, problems } = opened;
      try {
        await page.getByText('加载地图 SDK…').first().waitFor();
        // While the frame loads the vendor: failures and answers for every request the page may
        // have open, posted by the page's own window and by another frame of the page's origin.
        const forge = () => {
          for (let id = 1; id <= 8; id++) {
            window.top?.postMessage({ channel: 'quenmar-map', type: 'failed', id, message: '伪造的失败' }, '*');
            window.top?.postMessage({ channel: 'quenmar-map', type: 'done', id }, '*');
          }
        };
        await page.evaluate(() => {
          const sibling = document.createElement('iframe');
          sibling.name = 'sibling';
          sibling.srcdoc = '<p>x</p>';
          document.body.appendChild(sibling);
        });
        await page.waitForFunction(
          () =>
            /** @type {HTMLIFrameElement | null} */ (document.querySelector('iframe[name="sibling"]'))?.contentDocument
              ?.readyState === 'complete',
        );
        await page.evaluate(forge);
        await /** @type {import('playwright-core').Frame} */ (page.frame({ name: 'sibling' })).evaluate(forge);
        await page.locator(READY).waitFor();
        await mapWithLabels(REGION_LABELS);
        assert.equal(await page.getByText('伪造的失败').count(), 0);

        // The vendor in its frame asked for the session token the way the page's code does and
        // heard nothing; the page's document was out of its reach.
        const end = Date.now() + 15_000;
        let probes = [];
        while (probes.length === 0 && Date.now() < end) {
          ({ probes } = /** @type {{ probes: any[] }} */ (await rig.control('GET', '/__test/map')));
          if (probes.length === 0) await new Promise((r) => setTimeout(r, 200));
        }
        assert.deepEqual(probes, [
          {
            origin: new URL(mapFrames(page)[0].url()).origin,
            qt: 'undefined',
            channel: 'undefined',
            top: 'blocked',
            heard: [],
          },
        ]);
        assert.deepEqual(await problems(), []);
      } finally {
        await context.close();
      }
    },
  );
});
