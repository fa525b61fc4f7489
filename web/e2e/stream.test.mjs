// @ts-check
// The notification stream in Chromium: the web view's own event source against
// the demo back end, the polling fallback through the host stand-in's HTTP
// facility, and the alerts as the host sees them.
import { after, before, describe, test } from 'node:test';
import assert from 'node:assert/strict';
import { startRig } from './streamrig.mjs';

/** @type {Awaited<ReturnType<typeof startRig>>} */ let rig;
const STREAM_PATH = '/api/v3/notification-stream';

before(async () => {
  rig = await startRig();
}, { timeout: 120_000 });
after(async () => rig?.close(), { timeout: 30_000 });

const streamRequests = async () => (await rig.control('GET', '/__test/journal')).filter((/** @type {any} */ e) => e.path === STREAM_PATH);
/** @returns {Promise<any[]>} */
const calls = async (/** @type {any} */ p, /** @type {string} */ cmd) => (await p.host()).calls.filter((/** @type {any} */ c) => c.cmd === cmd);
const until = async (/** @type {() => Promise<boolean>} */ check, ms = 15_000) => {
  const end = Date.now() + ms;
  while (!(await check())) {
    if (Date.now() > end) throw new Error('timed out');
    await new Promise((r) => setTimeout(r, 50));
  }
};

describe('the notification stream against the demo back end', { timeout: 240_000 }, () => {
  test('a pushed event arrives once as a pop-up in the foreground and once as a toast in the background; the token stays out of the log', { timeout: 60_000 }, async () => {
    await rig.control('POST', '/__test/reset');
    const token = await rig.stationToken();
    const p = await rig.openPage({ token });
    try {
      await p.connect();
      await p.waitOpen();
      const pushed = (await rig.control('POST', '/__test/stream/push', { event: 'new_order', persist: 'order', data: { orderTitle: '家政保洁 1 次' } })).payload;
      await until(async () => (await p.popups()).length === 1);
      await p.setWindow({ minimized: true });
      await rig.control('POST', '/__test/stream/push', { event: 'system', data: { title: '系统公告', content: '今晚维护', notificationId: 777 } });
      await until(async () => (await calls(p, 'show_notification')).length === 1);
      // Let a poll cycle see the pushed order as well: still one pop-up.
      const since = Date.now();
      await until(async () => (await rig.control('GET', '/__test/journal')).some((/** @type {any} */ e) => e.path === '/api/v3/orders' && Date.parse(e.time) > since + 100));
      await new Promise((r) => setTimeout(r, 500));

      assert.deepEqual(await p.popups(), [`新订单提醒|${pushed.content}`]);
      assert.deepEqual((await calls(p, 'show_notification')).map((c) => c.args), [{ title: '系统公告', body: '今晚维护' }]);
      assert.deepEqual((await calls(p, 'request_user_attention')).map((c) => c.args), [{ kind: 'informational' }]);
      assert.deepEqual((await calls(p, 'speak_text')).map((c) => c.args.text), [`新订单提醒。您有一个新订单 家政保洁 1 次 待接单。`, '系统公告。今晚维护。']);
      assert.ok(p.consoleLines.some((l) => l.includes('[sse] 连接通知流:')), 'the attempt is logged');
      assert.deepEqual(p.consoleLines.filter((l) => l.includes(token)), [], 'no console line holds the token');
      assert.ok(p.consoleLines.some((l) => l.includes('[notification] 同事件已分发，跳过重复（防回音）: order|')), 'the poll copy was dropped as a duplicate');
    } finally {
      await p.context.close();
    }
  });

  test('a dropped stream reconnects with back-off while the fallback delivers what was pushed meanwhile, once', { timeout: 60_000 }, async () => {
    await rig.control('POST', '/__test/reset');
    const p = await rig.openPage({ token: await rig.stationToken() });
    try {
      await p.connect();
      await p.waitOpen();
      const before = (await streamRequests()).length;
      const droppedAt = Date.now();
      await rig.control('POST', '/__test/stream/drop', { refuse: 2 });
      const meanwhile = await rig.control('POST', '/__test/stream/push', { event: 'new_order', persist: 'order' });
      assert.equal(meanwhile.delivered, 0, 'pushed while no stream was open');
      const pushed = meanwhile.payload;
      await until(async () => (await p.popups()).length === 1, 20_000);
      await until(async () => (await streamRequests()).length >= before + 3, 20_000);
      await p.waitOpen();
      // The back end sends the same alert again once the stream is back.
      await rig.control('POST', '/__test/stream/push', { event: 'new_order', data: pushed });
      await new Promise((r) => setTimeout(r, 500));

      const times = [droppedAt, ...(await streamRequests()).slice(before, before + 3).map((/** @type {any} */ e) => Date.parse(e.time))];
      const waits = times.slice(1).map((t, i) => t - times[i]);
      // Two refused attempts: waits of 1, 2 and 4 s, each plus the probe's round trip.
      for (const [i, expected] of [1000, 2000, 4000].entries()) {
        assert.ok(waits[i] >= expected - 100 && waits[i] < expected + 900, `waits ${waits}`);
      }
      assert.deepEqual(await p.popups(), [`新订单提醒|${pushed.content}`]);
      assert.ok(p.consoleLines.some((l) => l.includes('[sse] 重连中 (延迟: 1000 ms)')));
      assert.ok(p.consoleLines.some((l) => l.includes('[sse] 重连中 (延迟: 2000 ms)')));
    } finally {
      await p.context.close();
    }
  });

  test('a silent stream is detected and replaced', { timeout: 60_000 }, async () => {
    await rig.control('POST', '/__test/reset');
    const p = await rig.openPage({ token: await rig.stationToken(), clock: true });
    try {
      await p.connect();
      await p.waitOpen();
      const before = (await streamRequests()).length;
      await rig.control('POST', '/__test/stream/silence', { silent: true });
      await p.page.clock.runFor(40_000);
      assert.equal(p.consoleLines.filter((l) => l.includes('心跳超时')).length, 0, 'not yet at 40 s');
      await p.page.clock.runFor(10_000);
      await until(async () => p.consoleLines.some((l) => l.includes('[sse] 心跳超时（35s 无数据），判定连接假死，强制重连')));
      await p.page.clock.runFor(1_500);
      await until(async () => (await streamRequests()).length > before);
      await rig.control('POST', '/__test/stream/silence', { silent: false });
    } finally {
      await p.context.close();
    }
  });

  test('an attempt that stalls while connecting is given up and replaced', { timeout: 60_000 }, async () => {
    await rig.control('POST', '/__test/reset');
    const p = await rig.openPage({ token: await rig.stationToken(), clock: true });
    try {
      await p.connect();
      await p.waitOpen();
      await rig.control('POST', '/__test/stream/stall', { count: 1 });
      await rig.control('POST', '/__test/stream/drop');
      await until(async () => p.consoleLines.some((l) => l.includes('[sse] 通知流连接中断，准备重连...')));
      const before = (await streamRequests()).length;
      await p.page.clock.runFor(1_500);
      await until(async () => (await streamRequests()).length === before + 1);
      await p.page.clock.runFor(30_000);
      await until(async () => p.consoleLines.some((l) => l.includes('[sse] CONNECTING 状态卡住超过 10s，强制关闭重连')));
      await p.page.clock.runFor(2_500);
      await p.waitOpen();
      assert.equal((await rig.control('GET', '/__test/stream')).open, 1);
    } finally {
      await p.context.close();
    }
  });

  test('a stream without a token is refused; after login it connects at once with the token; logout ends it', { timeout: 60_000 }, async () => {
    await rig.control('POST', '/__test/reset');
    const p = await rig.openPage();
    try {
      await p.connect();
      await until(async () => p.consoleLines.some((l) => l.includes('[sse] 通知流连接中断，准备重连...')));
      const [first] = await streamRequests();
      assert.deepEqual(first.query, {}, 'no token in the query');
      assert.equal((await fetch(rig.origin + STREAM_PATH)).status, 401);

      const token = await rig.stationToken();
      const at = Date.now();
      await p.page.evaluate((t) => /** @type {any} */ (window).__quenmarStream.useAuthStore.getState().login(t), token);
      await p.waitOpen();
      assert.ok(Date.now() - at < 1500, 'connected without waiting out the back-off');
      const last = (await streamRequests()).pop();
      assert.deepEqual(last.query, { token: '[redacted]' });

      await rig.control('POST', '/__test/stream/push', { event: 'new_order', persist: 'order' });
      await until(async () => (await p.popups()).length === 1);
      await p.page.evaluate(() => /** @type {any} */ (window).__quenmarStream.useAuthStore.getState().logout());
      await until(async () => (await rig.control('GET', '/__test/stream')).open === 0);
      assert.deepEqual(await p.popups(), []);
      assert.equal(await p.page.evaluate(() => localStorage.getItem('pending_notification_target')), null);
      const toasts = (await calls(p, 'show_notification')).length;
      const spoken = (await calls(p, 'speak_text')).length;
      await new Promise((r) => setTimeout(r, 6_000));
      assert.equal((await calls(p, 'show_notification')).length, toasts, 'nothing of the old account is shown after logout');
      assert.equal((await calls(p, 'speak_text')).length, spoken, 'nothing of the old account is spoken after logout');
      assert.equal((await streamRequests()).filter((/** @type {any} */ e) => Date.parse(e.time) > Date.now() - 5_000).length, 0, 'no reconnect while logged out');
    } finally {
      await p.context.close();
    }
  });
});
