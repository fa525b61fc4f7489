// @ts-check
// The orders hub, the order detail and the entrust detail in Chromium: the shipped bundle
// with the host stand-in and the demo back end behind the stand-in's HTTP facility.
// Screenshots of each page go to build/test-artifacts/.
import { after, before, describe, test } from 'node:test';
import assert from 'node:assert/strict';
import { setMapVendor } from './mapvendor.mjs';
import { standinLog } from './standin.mjs';
import { PHONES, startPagesRig } from './pages-rig.mjs';

/** @type {Awaited<ReturnType<typeof startPagesRig>>} */ let rig;

before(
  async () => {
    rig = await startPagesRig();
  },
  { timeout: 120_000 },
);
after(async () => rig?.close(), { timeout: 30_000 });

/** A fresh back end, a logged-in station master and the page at path; `api` asks the back end as that master. */
async function openApp(path = '/orders') {
  await rig.control('POST', '/__test/reset');
  // The home at "/" draws its coverage map while a test is still on it: the vendor as the
  // station tests serve it (the reset forgets the origin the bundle knows it by).
  await setMapVendor(rig.backend.origin);
  const opened = await rig.openAs(PHONES.station, path, { mapVendor: true });
  /** @param {string} path */
  const api = async (path, method = 'GET') =>
    (
      await (
        await fetch(rig.backend.origin + path, { method, headers: { Authorization: `Bearer ${opened.token}` } })
      ).json()
    ).data;
  return { ...opened, api };
}

describe('orders in Chromium against the demo back end', { timeout: 240_000 }, () => {
  test("the hub's three tabs show the seeded work", { timeout: 60_000 }, async () => {
    const { context, page, problems } = await openApp('/orders');
    try {
      await page.getByText('待办处理').waitFor();
      const entrust = page.locator('.ant-tabs-content-active');
      await entrust.getByTestId('hub-row').first().waitFor();
      assert.equal(await entrust.getByTestId('hub-row').count(), 11);
      await entrust.getByText('共 11 条').waitFor();
      await rig.screenshot(page, 'orders-hub-entrust');

      await page.getByRole('tab', { name: /家政服务订单/ }).click();
      const service = page.locator('.ant-tabs-content-active');
      await service.getByText('家政保洁 2 小时').waitFor();
      await rig.screenshot(page, 'orders-hub-service');

      await page.getByRole('tab', { name: /闲物核验/ }).click();
      const idle = page.locator('.ant-tabs-content-active');
      await idle.getByTestId('idle-row').first().waitFor();
      await idle.getByText('住户发布闲物后通知你，验货后方可上架。核验费 ¥2.5/件。').waitFor();
      await rig.screenshot(page, 'orders-hub-idle');

      // Each tab looked the station up once, and the entrust tab loaded once.
      assert.equal((await rig.journaled('GET', '/api/v3/station/my')).length >= 3, true);
      assert.equal((await rig.journaled('GET', '/api/v3/entrust-orders/manage')).length, 3);
      assert.deepEqual(await problems(), []);
    } finally {
      await context.close();
    }
  });

  test(
    'list -> detail -> accept: a double click on OK accepts exactly once and the page follows the new status',
    { timeout: 60_000 },
    async () => {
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
        await rig.screenshot(page, 'order-detail');

        await detail.getByRole('button', { name: /接单/ }).click();
        const dialog = page.locator('.ant-modal-confirm');
        await dialog.getByText('确认接单后，您将负责处理此订单。').waitFor();
        await dialog.getByRole('button', { name: '确认接单' }).dblclick();
        await rig.toast(page, '接单成功');
        await dialog.waitFor({ state: 'hidden' });
        await detail.getByText('已接单').first().waitFor();
        await detail.getByRole('button', { name: /完成订单/ }).waitFor();
        assert.equal(
          await detail.getByRole('button', { name: /^接单$/ }).count(),
          0,
          'the accept button goes with the permission',
        );

        assert.equal((await rig.journaled('POST', `/api/v3/orders/${id}/accept`)).length, 1);
        assert.equal((await api(`/api/v3/orders/${id}`)).status, 'accepted');
        await rig.screenshot(page, 'order-detail-accepted');

        // Back in the history: the hub, on its first tab again.
        await page.getByRole('button', { name: /返回列表/ }).click();
        await page.waitForURL(/\/orders$/);
        await page.getByRole('tab', { name: /代买委托/, selected: true }).waitFor();
        assert.deepEqual(await problems(), []);
      } finally {
        await context.close();
      }
    },
  );

  test(
    'idle goods: a double click on OK checks the item once, and it leaves the list',
    { timeout: 60_000 },
    async () => {
      const { context, page, problems } = await openApp('/orders');
      try {
        await page.getByRole('tab', { name: /闲物核验/ }).click();
        const idle = page.locator('.ant-tabs-content-active');
        const bike = idle.getByTestId('idle-row').filter({ hasText: '九成新儿童自行车' });
        await bike.waitFor();
        const before = await idle.getByTestId('idle-row').count();
        await bike.getByRole('button', { name: /通过并上架/ }).click();
        const dialog = page.locator('.ant-modal-confirm');
        await dialog.getByText('确定将「九成新儿童自行车」审核通过并上架？').waitFor();
        await dialog.getByRole('button', { name: '通过并上架' }).dblclick();
        await rig.toast(page, '已通过并上架');
        await dialog.waitFor({ state: 'hidden' });
        await bike.waitFor({ state: 'detached' });
        assert.equal(await idle.getByTestId('idle-row').count(), before - 1);

        const decisions = await rig.journaled('POST', '/api/v3/station/idle/verify-and-list');
        assert.equal(decisions.length, 1, 'a double click checks once');
        assert.equal(await page.locator('.ant-message').getByText('该闲物已处理或不存在').count(), 0);
        assert.deepEqual(await problems(), []);
      } finally {
        await context.close();
      }
    },
  );

  test(
    'a transition refused by the back end shows its text; the dialog closes and the order stays',
    { timeout: 60_000 },
    async () => {
      const pending = async (/** @type {(p: string) => Promise<any>} */ api) =>
        (await api('/api/v3/orders?status=pending&relation=seller&pageSize=1')).list[0].id;
      const { context, page, problems, api } = await openApp('/');
      try {
        const id = await pending(api);
        await rig.go(page, `/orders/${id}`);
        const detail = page.getByTestId('order-detail');
        await detail.getByRole('button', { name: /接单/ }).waitFor();
        // Someone else accepts it first.
        await api(`/api/v3/orders/${id}/accept`, 'POST');
        await detail.getByRole('button', { name: /接单/ }).click();
        await page.locator('.ant-modal-confirm').getByRole('button', { name: '确认接单' }).click();
        await rig.toast(page, '订单状态不允许该操作');
        await page.locator('.ant-modal-confirm').waitFor({ state: 'hidden' });
        assert.equal((await rig.journaled('GET', `/api/v3/orders/${id}`)).length, 1, 'a refusal does not reload');
        assert.deepEqual(await problems(), []);
      } finally {
        await context.close();
      }
    },
  );

  test(
    'an entrust order with its audits; a re-check uploads the photo and shows the new record',
    { timeout: 60_000 },
    async () => {
      const { context, page, problems } = await openApp('/orders');
      try {
        await page.locator('.ant-tabs-content-active').getByText('进口燕麦片').click();
        await page.waitForURL(/\/entrust\/\d+$/);
        const detail = page.getByTestId('entrust-detail');
        await detail.getByText('配料表审核 含风险提示').waitFor();
        await detail.getByText('高风险 1 项').waitFor();
        await detail.getByText('复核记录 — 复核后 1 项配料风险下降').waitFor();
        await rig.screenshot(page, 'entrust-detail');

        const second = detail.getByTestId('audit-block').nth(1);
        await second
          .locator('input[type="file"]')
          .setInputFiles({ name: 'label.png', mimeType: 'image/png', buffer: Buffer.from('89504e470d0a1a0a', 'hex') });
        await rig.toast(page, '复核完成');
        await second.getByRole('button', { name: /再次复核/ }).waitFor();
        const [recheck] = await rig.journal((e) => /recheck-ingredient$/.test(e.path));
        assert.match(JSON.parse(recheck.body).imageUrl, /^http:\/\/127\.0\.0\.1:8787\/uploads\/ingredient\//);
        assert.equal((await rig.journaled('POST', '/api/v3/system/upload-image')).length, 1);

        await page.getByRole('button', { name: /返回$/ }).first().click();
        await page.waitForURL(/\/orders$/);
        assert.deepEqual(await problems(), []);
      } finally {
        await context.close();
      }
    },
  );

  test('a toast click lands on the order or the entrust order it announced', { timeout: 60_000 }, async () => {
    const { context, page, problems } = await openApp('/');
    try {
      for (const [target, path, shown] of /** @type {const} */ ([
        [{ targetKind: 'order', targetId: 1029 }, '/orders/1029', 'order-detail'],
        [{ targetKind: 'entrust', targetId: 7009 }, '/entrust/7009', 'entrust-detail'],
      ])) {
        await page.evaluate((t) => {
          localStorage.setItem(
            'pending_notification_target',
            JSON.stringify({ type: 'new_order', ...t, ts: Date.now() }),
          );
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

  test(
    'a toast click for the order already shown shows its news in place, in the same history entry',
    { timeout: 60_000 },
    async () => {
      const { context, page, problems, api } = await openApp('/orders/1029');
      try {
        const detail = page.getByTestId('order-detail');
        await detail.getByText('待接单').first().waitFor();
        const entries = await page.evaluate(() => history.length);
        const asked = (await rig.journaled('GET', '/api/v3/orders/1029')).length;
        // The order changes at the back end, as another device's accept would.
        await api('/api/v3/orders/1029/accept', 'POST');
        await page.evaluate(() => {
          localStorage.setItem(
            'pending_notification_target',
            JSON.stringify({ type: 'order_status', targetKind: 'order', targetId: 1029, ts: Date.now() }),
          );
          /** @type {any} */ (window).__quenmarStandin.emit('notification-activated', null);
        });
        await detail.getByText('已接单').first().waitFor();
        assert.equal(
          (await rig.journaled('GET', '/api/v3/orders/1029')).length,
          asked + 1,
          'the order was asked again',
        );
        assert.equal(await page.evaluate(() => history.length), entries, 'no second entry for the page shown');
        assert.equal(new URL(page.url()).pathname, '/orders/1029');
        assert.deepEqual((await standinLog(page)).unexpected, []);
        assert.deepEqual(await problems(), []);
      } finally {
        await context.close();
      }
    },
  );

  test(
    'an id that is not a positive integer shows the not-found state and asks the back end nothing',
    { timeout: 60_000 },
    async () => {
      const { context, page, problems } = await openApp('/');
      try {
        for (const [path, text] of [
          ['/orders/NaN', '订单不存在'],
          ['/orders/0', '订单不存在'],
          ['/entrust/7009abc', '未找到该委托单'],
        ]) {
          await rig.go(page, path);
          await page.getByText(text).waitFor();
        }
        const asked = (await rig.control('GET', '/__test/journal')).map((/** @type {any} */ e) => e.path);
        assert.deepEqual(
          asked.filter((/** @type {string} */ p) => /\/(orders|entrust-orders)\/(NaN|0|7009abc)/.test(p)),
          [],
        );
        assert.deepEqual(await problems(), []);
      } finally {
        await context.close();
      }
    },
  );
});
