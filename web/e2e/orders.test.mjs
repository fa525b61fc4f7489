// @ts-check
// The orders hub, the order detail and the entrust detail in Chromium: the shipped bundle
// with the host stand-in and the demo back end behind the stand-in's HTTP facility.
// Screenshots of each page go to build/test-artifacts/.
import { after, before, describe, test } from 'node:test';
import assert from 'node:assert/strict';
import { mkdirSync } from 'node:fs';
import { join } from 'node:path';
import { fileURLToPath } from 'node:url';
import { launchChromium, watchPage } from './browser.mjs';
import { serveDist } from './server.mjs';
import { installStandin, standinLog } from './standin.mjs';
import { DIST, requireDist } from './paths.mjs';
import { backendControl, startBackend } from './backend.mjs';

// The origin compiled into the bundle; the stand-in routes it to the test's back end.
const BUILT_ORIGIN = 'http://127.0.0.1:8787';
const STREAM = `${BUILT_ORIGIN}/api/v3/notification-stream`;
const ARTEFACTS = process.env.QUENMAR_TEST_ARTIFACTS ?? fileURLToPath(new URL('../../build/test-artifacts', import.meta.url));

/** @type {Awaited<ReturnType<typeof serveDist>>} */
let server;
/** @type {import('playwright-core').Browser} */
let browser;
/** @type {Awaited<ReturnType<typeof startBackend>>} */
let backend;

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

const control = (/** @type {string} */ method, /** @type {string} */ path, /** @type {unknown} */ json = undefined) =>
  backendControl(backend.origin, method, path, json);

async function stationToken() {
  const start = await fetch(`${backend.origin}/api/v3/auth/desktop-login/start`, { method: 'POST', headers: { 'Content-Type': 'application/json' }, body: '{}' }).then((r) => r.json());
  await control('POST', '/__test/qr/approve', { sessionId: start.data.sessionId });
  const status = await fetch(`${backend.origin}/api/v3/auth/desktop-login/status?sessionId=${start.data.sessionId}&pollKey=${start.data.pollKey}`).then((r) => r.json());
  return /** @type {string} */ (status.data.token);
}

/** The back end's journal entries for one method and path. */
const journaled = async (/** @type {string} */ method, /** @type {string} */ path) =>
  (await control('GET', '/__test/journal')).filter((/** @type {any} */ e) => e.method === method && e.path === path);

/** A fresh back end, a logged-in station master and the page at path. */
async function openApp(path = '/orders') {
  await control('POST', '/__test/reset');
  const token = await stationToken();
  const context = await browser.newContext({ viewport: { width: 1280, height: 860 } });
  await installStandin(context, {}, { state: { token }, http: { allow: [BUILT_ORIGIN], route: { [BUILT_ORIGIN]: backend.origin } } });
  // The stream has its own browser tests; a 204 tells the event source not to reconnect.
  await context.route(`${STREAM}**`, (route) => route.fulfill({ status: 204 }));
  const page = await context.newPage();
  page.setDefaultTimeout(15_000);
  const problems = await watchPage(page);
  await page.goto(`${server.origin}${path}`, { waitUntil: 'load' });
  await page.getByTestId('main-layout').waitFor();
  /** @param {string} path */
  const api = async (path, method = 'GET') =>
    (await (await fetch(backend.origin + path, { method, headers: { Authorization: `Bearer ${token}` } })).json()).data;
  return { context, page, problems, api };
}

async function screenshot(/** @type {import('playwright-core').Page} */ page, /** @type {string} */ name) {
  mkdirSync(ARTEFACTS, { recursive: true });
  // Past the entrance animations of cards and tags.
  await page.waitForTimeout(400);
  await page.screenshot({ path: join(ARTEFACTS, `${name}.png`), fullPage: true });
}

/** Navigates inside the running workbench, the way its links do: a reload would cut its connections. */
const visit = (/** @type {import('playwright-core').Page} */ page, /** @type {string} */ path) =>
  page.evaluate((p) => {
    history.pushState(null, '', p);
    dispatchEvent(new PopStateEvent('popstate'));
  }, path);

const message = (/** @type {import('playwright-core').Page} */ page, /** @type {string} */ text) =>
  page.locator('.ant-message').getByText(text, { exact: true });

describe('orders in Chromium against the demo back end', { timeout: 240_000 }, () => {
  test('the hub\'s three tabs show the seeded work', { timeout: 60_000 }, async () => {
    const { context, page, problems } = await openApp('/orders');
    try {
      await page.getByText('待办处理').waitFor();
      const entrust = page.locator('.ant-tabs-content-active');
      await entrust.getByTestId('hub-row').first().waitFor();
      assert.equal(await entrust.getByTestId('hub-row').count(), 11);
      await entrust.getByText('共 11 条').waitFor();
      await screenshot(page, 'orders-hub-entrust');

      await page.getByRole('tab', { name: /家政服务订单/ }).click();
      const service = page.locator('.ant-tabs-content-active');
      await service.getByText('家政保洁 2 小时').waitFor();
      await screenshot(page, 'orders-hub-service');

      await page.getByRole('tab', { name: /闲物核验/ }).click();
      const idle = page.locator('.ant-tabs-content-active');
      await idle.getByTestId('idle-row').first().waitFor();
      await idle.getByText('住户发布闲物后通知你，验货后方可上架。核验费 ¥2.5/件。').waitFor();
      await screenshot(page, 'orders-hub-idle');

      // Each tab looked the station up once, and the entrust tab loaded once.
      assert.equal((await journaled('GET', '/api/v3/station/my')).length >= 3, true);
      assert.equal((await journaled('GET', '/api/v3/entrust-orders/manage')).length, 3);
      assert.deepEqual(await problems(), []);
    } finally {
      await context.close();
    }
  });

  test('list -> detail -> accept: a double click on OK accepts exactly once and the page follows the new status', { timeout: 60_000 }, async () => {
    const { context, page, problems, api } = await openApp('/orders');
    try {
      await page.getByRole('tab', { name: /家政服务订单/ }).click();
      await page.locator('.ant-tabs-content-active').getByText('家政保洁 2 小时').click();
      await page.waitForURL(/\/orders\/\d+$/);
      const id = Number(new URL(page.url()).pathname.split('/').pop());
      const detail = page.getByTestId('order-detail');
      await detail.waitFor();
      await detail.getByText('待接单').first().waitFor();
      // Nothing paid yet: the order amount stands in.
      await detail.getByText('¥120.00').first().waitFor();
      await screenshot(page, 'order-detail');

      await detail.getByRole('button', { name: /接单/ }).click();
      const dialog = page.locator('.ant-modal-confirm');
      await dialog.getByText('确认接单后，您将负责处理此订单。').waitFor();
      await dialog.getByRole('button', { name: '确认接单' }).dblclick();
      await message(page, '接单成功').waitFor();
      await dialog.waitFor({ state: 'hidden' });
      await detail.getByText('已接单').first().waitFor();
      await detail.getByRole('button', { name: /完成订单/ }).waitFor();
      assert.equal(await detail.getByRole('button', { name: /^接单$/ }).count(), 0, 'the accept button goes with the permission');

      assert.equal((await journaled('POST', `/api/v3/orders/${id}/accept`)).length, 1);
      assert.equal((await api(`/api/v3/orders/${id}`)).status, 'accepted');
      await screenshot(page, 'order-detail-accepted');

      // Back in the history: the hub, on its first tab again.
      await page.getByRole('button', { name: /返回列表/ }).click();
      await page.waitForURL(/\/orders$/);
      await page.getByRole('tab', { name: /代买委托/, selected: true }).waitFor();
      assert.deepEqual(await problems(), []);
    } finally {
      await context.close();
    }
  });

  test('a transition refused by the back end shows its text; the dialog closes and the order stays', { timeout: 60_000 }, async () => {
    const pending = async (/** @type {(p: string) => Promise<any>} */ api) =>
      (await api('/api/v3/orders?status=pending&relation=seller&pageSize=1')).list[0].id;
    const { context, page, problems, api } = await openApp('/');
    try {
      const id = await pending(api);
      await visit(page, `/orders/${id}`);
      const detail = page.getByTestId('order-detail');
      await detail.getByRole('button', { name: /接单/ }).waitFor();
      // Someone else accepts it first.
      await api(`/api/v3/orders/${id}/accept`, 'POST');
      await detail.getByRole('button', { name: /接单/ }).click();
      await page.locator('.ant-modal-confirm').getByRole('button', { name: '确认接单' }).click();
      await message(page, '订单状态不允许该操作').waitFor();
      await page.locator('.ant-modal-confirm').waitFor({ state: 'hidden' });
      assert.equal((await journaled('GET', `/api/v3/orders/${id}`)).length, 1, 'a refusal does not reload');
      assert.deepEqual(await problems(), []);
    } finally {
      await context.close();
    }
  });

  test('an entrust order with its audits; a re-check uploads the photo and shows the new record', { timeout: 60_000 }, async () => {
    const { context, page, problems } = await openApp('/orders');
    try {
      await page.locator('.ant-tabs-content-active').getByText('进口燕麦片').click();
      await page.waitForURL(/\/entrust\/\d+$/);
      const detail = page.getByTestId('entrust-detail');
      await detail.getByText('配料表审核 含风险提示').waitFor();
      await detail.getByText('高风险 1 项').waitFor();
      await detail.getByText('复核记录 — 复核后 1 项配料风险下降').waitFor();
      await screenshot(page, 'entrust-detail');

      const second = detail.getByTestId('audit-block').nth(1);
      await second.locator('input[type="file"]').setInputFiles({ name: 'label.png', mimeType: 'image/png', buffer: Buffer.from('89504e470d0a1a0a', 'hex') });
      await message(page, '复核完成').waitFor();
      await second.getByRole('button', { name: /再次复核/ }).waitFor();
      const [recheck] = (await control('GET', '/__test/journal')).filter((/** @type {any} */ e) => /recheck-ingredient$/.test(e.path));
      assert.match(JSON.parse(recheck.body).imageUrl, /^http:\/\/127\.0\.0\.1:8787\/uploads\/ingredient\//);
      assert.equal((await journaled('POST', '/api/v3/system/upload-image')).length, 1);

      await page.getByRole('button', { name: /返回$/ }).first().click();
      await page.waitForURL(/\/orders$/);
      assert.deepEqual(await problems(), []);
    } finally {
      await context.close();
    }
  });

  test('a toast click lands on the order or the entrust order it announced', { timeout: 60_000 }, async () => {
    const { context, page, problems } = await openApp('/');
    try {
      for (const [target, path, shown] of /** @type {const} */ ([
        [{ targetKind: 'order', targetId: 1029 }, '/orders/1029', 'order-detail'],
        [{ targetKind: 'entrust', targetId: 7009 }, '/entrust/7009', 'entrust-detail'],
      ])) {
        await page.evaluate((t) => {
          localStorage.setItem('pending_notification_target', JSON.stringify({ type: 'new_order', ...t, ts: Date.now() }));
          /** @type {any} */ (window).__quenmarStandin.emit('notification-activated', null);
        }, target);
        await page.waitForURL((url) => url.pathname === path);
        await page.getByTestId(shown).waitFor();
      }
      await page.getByTestId('entrust-detail').getByText('进口燕麦片').first().waitFor();
      assert.deepEqual((await standinLog(page)).unexpected, []);
      assert.deepEqual(await problems(), []);
    } finally {
      await context.close();
    }
  });

  test('an id that is not a positive integer shows the not-found state and asks the back end nothing', { timeout: 60_000 }, async () => {
    const { context, page, problems } = await openApp('/');
    try {
      for (const [path, text] of [['/orders/NaN', '订单不存在'], ['/orders/0', '订单不存在'], ['/entrust/7009abc', '未找到该委托单']]) {
        await visit(page, path);
        await page.getByText(text).waitFor();
      }
      const asked = (await control('GET', '/__test/journal')).map((/** @type {any} */ e) => e.path);
      assert.deepEqual(asked.filter((/** @type {string} */ p) => /\/(orders|entrust-orders)\/(NaN|0|7009abc)/.test(p)), []);
      assert.deepEqual(await problems(), []);
    } finally {
      await context.close();
    }
  });
});
