// One alert, one announcement, through the real host and the fake notification server: with
// the window in the tray and a back end whose lists leave out targetKind and sceneKey, an
// order, an inbox message and a chat pushed on the stream are each shown once, although the
// polling fallback beside the stream finds all three again.
import { test } from 'node:test';
import assert from 'node:assert/strict';
import { setTimeout as delay } from 'node:timers/promises';
import { until as untilWithin, withDesktop } from './harness.mjs';
import { appReady, backendControl, backendToken, hostCall, screenshot } from './bridge.mjs';
import { startNotificationServer } from './notification-server.mjs';
import { fakeSpeech } from './speech.mjs';

const SHELL = '[data-testid="main-layout"]';

const until = (what, probe, timeout = 15_000) => untilWithin(what, timeout, probe, 50);

withDesktop((desk) => {
  const control = (method, p, body) => backendControl(desk.origin, method, p, body);
  const push = (body) => control('POST', '/__test/stream/push', body);
  const streamOpen = () =>
    until('the event stream', async () => (await push({ event: 'heartbeat', data: {} })).delivered > 0, 30_000);

  /** A whole cycle of the polling fallback that began after `since`: its inbox page, then its conversations. */
  const pollCycleAfter = async (since) => {
    let began = 0;
    await until('a poll cycle of the fallback', async () => {
      const journal = await control('GET', '/__test/journal');
      began ||= Date.parse(journal.find((e) => e.path === '/api/v3/messages' && Date.parse(e.time) > since)?.time ?? '') || 0;
      return began > 0 && journal.some((e) => e.path === '/api/v3/chat/conversations' && Date.parse(e.time) > began);
    }, 45_000);
    // The cycle announces after its last answer.
    await delay(1_500);
  };

  test('window hidden, list rows without targetKind and sceneKey: an order, an inbox message and a chat give one Notify each', { timeout: 180_000 }, async () => {
    await control('POST', '/__test/reset');
    await control('POST', '/__test/rows', { shape: 'plain' });
    const server = await startNotificationServer(desk.busAddress);
    const speech = fakeSpeech();
    try {
      // Logged in from the start: a token stored by a first page, restored by a reload.
      const host = await desk.launchHost({ env: speech.env });
      const { page } = host;
      await appReady(page);
      assert.deepEqual(await hostCall(page, 'set_token', { token: await backendToken(desk.origin) }), { ok: true, value: null });
      await page.reload({ waitUntil: 'load' });
      await page.waitForSelector(SHELL, { timeout: 30_000 });
      await streamOpen();
      assert.deepEqual(await hostCall(page, 'hide_window'), { ok: true, value: null });
      await page.waitForFunction(() => document.visibilityState === 'hidden', { timeout: 10_000 });
      await delay(1_000);

      const alerts = [
        [{ event: 'new_order', persist: 'order', data: { orderTitle: '家政保洁 2 小时' } }, '新订单提醒'],
        [{ event: 'notification', persist: 'inbox', data: { type: 'notification', title: '审核通过', content: '闲物已上架' } }, '审核通过'],
        [{ event: 'chat', persist: 'chat', data: { content: '牛奶什么时候到？' } }, '新消息提醒'],
      ];
      for (const [index, [body, summary]] of alerts.entries()) {
        const pushedAt = Date.now();
        await push(body);
        assert.equal((await server.nextNotify(index + 1, 15_000)).summary, summary);
        // The fallback finds the same record, without its kind and scene; nothing more is shown.
        await pollCycleAfter(pushedAt);
        assert.equal(server.notifications().length, index + 1, `after the poll cycle of ${summary}`);
      }
      assert.deepEqual(server.notifications().map((n) => n.summary), alerts.map(([, summary]) => summary));
      await speech.waitForRuns(3, 20_000);
      assert.equal(speech.started(), 3, 'one voice line each');

      await hostCall(page, 'show_window');
      await page.waitForFunction(() => document.visibilityState === 'visible', { timeout: 10_000 });
      await screenshot(page, 'realtime-after-alerts');
    } finally {
      await control('POST', '/__test/rows', { shape: 'full' });
      await server.stop();
      speech.remove();
    }
  });
});
