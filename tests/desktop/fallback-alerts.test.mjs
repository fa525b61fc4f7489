// The notification stream refused the whole time (as a proxy or a busy back end does) and the
// window hidden in the tray: a new order reaches the workbench only through the polling fallback
// and the counters, and is announced once, through the real host and the fake notification server.
import { test } from 'node:test';
import assert from 'node:assert/strict';
import { setTimeout as delay } from 'node:timers/promises';
import { until, withDesktop } from './harness.mjs';
import { appReady, backendControl, backendToken, hostCall, SHELL } from './bridge.mjs';
import { startNotificationServer } from './notification-server.mjs';
import { fakeSpeech } from './speech.mjs';

// The fallback's slow cadence, after three cycles that found nothing.
const SLOW_POLL_MS = 30_000;
// A cycle's requests and the host's toast after it.
const MARGIN_MS = 10_000;

withDesktop((desk) => {
  const control = (method, p, body) => backendControl(desk.origin, method, p, body);
  const journalSince = async (since, path) =>
    (await control('GET', '/__test/journal')).filter((e) => e.path === path && Date.parse(e.time) > since);

  test('stream refused, window hidden: one new order gives one Notify, and nothing more in the next 30 s', { timeout: 180_000 }, async () => {
    await control('POST', '/__test/reset');
    // More refusals than the client makes attempts during the test.
    await control('POST', '/__test/stream/drop', { refuse: 1_000 });
    const server = await startNotificationServer(desk.busAddress);
    const speech = fakeSpeech();
    try {
      const host = await desk.launchHost({ env: speech.env });
      const { page } = host;
      await appReady(page);
      const loggedInAt = Date.now();
      assert.deepEqual(await hostCall(page, 'set_token', { token: await backendToken(desk.origin) }), { ok: true, value: null });
      await page.reload({ waitUntil: 'load' });
      await page.waitForSelector(SHELL, { timeout: 30_000 });
      // What the back end already holds is taken in while the window is shown: the counters'
      // first poll, and a whole cycle of the fallback (its conversations come last).
      await until('the first counter poll and fallback cycle', 30_000, async () =>
        (await journalSince(loggedInAt, '/api/v3/station/overview')).length > 0 &&
        (await journalSince(loggedInAt, '/api/v3/chat/conversations')).length > 0, 200);
      await delay(2_000);
      assert.deepEqual(await hostCall(page, 'hide_window'), { ok: true, value: null });
      await page.waitForFunction(() => document.visibilityState === 'hidden', { timeout: 10_000 });
      await delay(1_000);
      assert.equal(server.notifications().length, 0, 'nothing announced before the order');

      // No stream is open, so the order is only persisted: the fallback's order list has it.
      const pushed = await control('POST', '/__test/stream/push', { event: 'new_order', persist: 'order', data: { orderTitle: '家政保洁 2 小时' } });
      assert.equal(pushed.delivered, 0);
      const notify = await server.nextNotify(1, SLOW_POLL_MS + MARGIN_MS);
      assert.equal(notify.summary, '新订单提醒');
      // The counters' polls see the order too, within their 30 s; the inbox holds no message of it.
      await delay(30_000);
      assert.deepEqual(server.notifications().map((n) => n.summary), ['新订单提醒']);
      await speech.waitForRuns(1, 20_000);
      assert.equal(speech.started(), 1, 'one voice line');
      assert.equal((await control('GET', '/__test/stream')).open, 0, 'the stream stayed refused');
    } finally {
      await control('POST', '/__test/stream/drop', { refuse: 0 });
      await server.stop();
      speech.remove();
    }
  });
});
