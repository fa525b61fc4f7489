// @ts-check
// The pop-up card in Chromium: an order pushed on the real stream reaches the
// card with the window in the foreground, and its "接单" quick action accepts
// the order at the demo back end through the host stand-in's HTTP facility.
import { after, before, describe, test } from 'node:test';
import assert from 'node:assert/strict';
import { startRig } from './streamrig.mjs';

/** @type {Awaited<ReturnType<typeof startRig>>} */ let rig;

before(
  async () => {
    rig = await startRig();
  },
  { timeout: 120_000 },
);
after(async () => rig?.close(), { timeout: 30_000 });

const until = async (/** @type {() => Promise<boolean>} */ check, ms = 15_000) => {
  const end = Date.now() + ms;
  while (!(await check())) {
    if (Date.now() > end) throw new Error('timed out');
    await new Promise((r) => setTimeout(r, 50));
  }
};

/** The back end's journal entries for one method and path. */
const journaled = async (/** @type {string} */ method, /** @type {string} */ path) =>
  (await rig.control('GET', '/__test/journal')).filter(
    (/** @type {any} */ e) => e.method === method && e.path === path,
  );

/** A station master's page with the pop-up host mounted and the stream open; then one order pushed on it. */
async function pageWithPushedOrder(/** @type {string} */ orderTitle) {
  await rig.control('POST', '/__test/reset');
  const token = await rig.stationToken();
  const p = await rig.openPage({ token });
  await p.page.evaluate(async () => (await /** @type {any} */ (window).__quenmarStream.loadWorkbench()).mountPopups());
  await p.connect();
  await p.waitOpen();
  const pushed = (
    await rig.control('POST', '/__test/stream/push', { event: 'new_order', persist: 'order', data: { orderTitle } })
  ).payload;
  /** @param {string} path */
  const backend = async (path) =>
    (await (await fetch(rig.origin + path, { headers: { Authorization: `Bearer ${token}` } })).json()).data;
  const card = p.page.getByRole('article');
  const queued = () =>
    p.page.evaluate(() => /** @type {any} */ (window).__quenmarStream.usePopupStore.getState().items.length);
  const pendingCounter = () =>
    p.page.evaluate(
      async () =>
        (await /** @type {any} */ (window).__quenmarStream.loadWorkbench()).useOrderStore.getState().pendingCount,
    );
  return { p, pushed, backend, card, queued, pendingCounter };
}

describe('the pop-up card against the demo back end', { timeout: 180_000 }, () => {
  test(
    'a pushed order shows as a card with the phones; "接单" accepts it at the back end and the card goes',
    { timeout: 60_000 },
    async () => {
      const { p, pushed, backend, card, queued, pendingCounter } = await pageWithPushedOrder('有机蔬菜 1 份');
      try {
        await card.waitFor();
        assert.equal(await card.count(), 1);
        await assert.doesNotReject(card.getByText('新订单', { exact: true }).waitFor());
        await assert.doesNotReject(card.getByText(pushed.content, { exact: true }).waitFor());
        // The order is loaded once for its phone numbers.
        await card.getByText('买家 13800000199').waitFor();
        await card.getByText('卖家 13800000001').waitFor();
        assert.deepEqual(
          await card.getByRole('button').allInnerTexts(),
          ['接单', '稍后'],
          "a seller's new order offers accept and later only",
        );
        assert.equal((await journaled('GET', `/api/v3/orders/${pushed.targetId}`)).length, 1);
        assert.equal(await pendingCounter(), 0, 'the counters were never polled');

        await card.getByRole('button', { name: '接单' }).click();
        await p.page.locator('.ant-message').getByText('已接单', { exact: true }).waitFor();
        await card.waitFor({ state: 'detached' });
        assert.equal(await queued(), 0, 'the card left the queue');

        const accepts = await journaled('POST', `/api/v3/orders/${pushed.targetId}/accept`);
        assert.equal(accepts.length, 1);
        assert.equal(accepts[0].headers.authorization, '[redacted]', 'sent with the session');
        assert.equal((await backend(`/api/v3/orders/${pushed.targetId}`)).status, 'accepted');
        // The counters are refreshed from the back end, which no longer counts the accepted order.
        const { pendingCount } = await backend('/api/v3/station/overview');
        await until(async () => (await pendingCounter()) === pendingCount);
        assert.equal(await p.page.getByTestId('location').innerText(), '/', 'accepting does not navigate');
      } finally {
        await p.context.close();
      }
    },
  );

  test(
    "a refused accept shows the back end's text and keeps the card; a second click accepts",
    { timeout: 60_000 },
    async () => {
      const { p, pushed, backend, card, queued } = await pageWithPushedOrder('桶装水 2 桶');
      const acceptPath = `/api/v3/orders/${pushed.targetId}/accept`;
      try {
        await card.waitFor();
        await rig.control('POST', '/__test/faults', {
          method: 'POST',
          path: acceptPath,
          steps: [{ delayMs: 1_500, status: 409, json: { code: 409, msg: '订单已被其他服务方接走' } }],
        });
        await card.getByRole('button', { name: '接单' }).click();
        const busy = card.getByRole('button', { name: '接单中…' });
        await busy.waitFor();
        assert.equal(await busy.isDisabled(), true, 'dimmed while the accept runs');

        await p.page.locator('.ant-message').getByText('订单已被其他服务方接走', { exact: true }).waitFor();
        await card.getByRole('button', { name: '接单' }).waitFor();
        assert.equal(await card.count(), 1, 'the card stays');
        assert.equal(await queued(), 1);
        assert.equal((await journaled('POST', acceptPath)).length, 1, 'a refusal is not retried');
        assert.equal((await backend(`/api/v3/orders/${pushed.targetId}`)).status, 'pending');

        await card.getByRole('button', { name: '接单' }).click();
        await card.waitFor({ state: 'detached' });
        assert.equal((await journaled('POST', acceptPath)).length, 2);
        assert.equal((await backend(`/api/v3/orders/${pushed.targetId}`)).status, 'accepted');
      } finally {
        await p.context.close();
      }
    },
  );
});
