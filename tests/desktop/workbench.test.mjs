// The whole workbench through the real host, the demo back end and the fake notification
// server: the QR login, the road of one order event to a toast with voice or to a pop-up
// card, the toast click that lands on the order, logout, and a start without network.
import { test } from 'node:test';
import assert from 'node:assert/strict';
import { setTimeout as delay } from 'node:timers/promises';
import { until as untilWithin, withDesktop } from './harness.mjs';
import { SHELL, backendControl, hostCall, loggedInHost as signedIn, screenshot } from './bridge.mjs';
import { startNotificationServer } from './notification-server.mjs';
import { fakeSpeech } from './speech.mjs';

const LOGIN = '[data-testid="login-page"]';
const CARD = '[role="article"]';

const until = (what, probe, timeout = 15_000) => untilWithin(what, timeout, probe, 50);

withDesktop((desk) => {
  /** A host that starts logged in: the token stored by a first run, restored by this one. */
  const loggedInHost = async (env) => (await signedIn(desk, { env })).host;
  const control = (method, p, body) => backendControl(desk.origin, method, p, body);
  const pushOrder = (title) => control('POST', '/__test/stream/push', { event: 'new_order', persist: 'order', data: { orderTitle: title } });
  // The page's event stream is open once a keep-alive pushed by the back end reaches a connection.
  const streamOpen = () =>
    until('the event stream', async () => (await control('POST', '/__test/stream/push', { event: 'heartbeat', data: {} })).delivered > 0, 30_000);
  const pathname = (page) => page.evaluate(() => location.pathname);

  test('a cold start without a token shows the login page; the QR login approved on the back end opens the shell', { timeout: 120_000 }, async () => {
    await control('POST', '/__test/reset');
    const host = await desk.launchHost();
    const { page } = host;
    await page.waitForSelector(LOGIN, { timeout: 30_000 });
    const qr = await page.waitForSelector('img[alt="登录二维码"]', { timeout: 20_000 });
    assert.ok(qr);
    await screenshot(page, 'login-page');
    // The QR content is shown as text under the code, as the phone would read it.
    const payload = await page.evaluate(() =>
      [...document.querySelectorAll('*')].filter((n) => n.childElementCount === 0).map((n) => n.textContent ?? '').find((t) => /\/qr\/approve\?sessionId=/.test(t)),
    );
    const sessionId = new URL(payload.trim()).searchParams.get('sessionId');
    await control('POST', '/__test/qr/approve', { sessionId });
    await page.waitForSelector(SHELL, { timeout: 20_000 });
    assert.equal(await pathname(page), '/');
    await screenshot(page, 'station-shell');
    // The login is remembered by the host, never by the page.
    const stored = await hostCall(page, 'get_token');
    assert.equal(stored.ok, true);
    assert.equal(await page.evaluate((t) => Object.values(localStorage).some((v) => v.includes(t)), stored.value), false);
  });

  test('window hidden: one order event gives one Notify and one speech request; the click shows the window on the order', { timeout: 150_000 }, async () => {
    await control('POST', '/__test/reset');
    const server = await startNotificationServer(desk.busAddress);
    const speech = fakeSpeech();
    try {
      const host = await loggedInHost(speech.env);
      const { page } = host;
      await streamOpen();
      assert.deepEqual(await hostCall(page, 'hide_window'), { ok: true, value: null });
      await page.waitForFunction(() => document.visibilityState === 'hidden', { timeout: 10_000 });
      // Qt settles a lost focus with a delay; the push comes to a window long in the tray.
      await delay(1_000);

      const pushed = await pushOrder('家政保洁 2 小时');
      const orderId = pushed.payload.targetId;
      const n = await server.nextNotify(1, 15_000);
      assert.equal(n.summary, '新订单提醒');
      assert.equal(n.body, '您有一个新订单待接单，请及时处理！');
      const runs = await speech.waitForRuns(1, 15_000);
      assert.match(runs[0].stdin, /^新订单提醒。.*家政保洁 2 小时/);
      // The polling fallback beside the stream finds the same order; nothing is announced twice.
      await delay(7_000);
      assert.equal(server.notifications().length, 1);
      assert.equal(speech.started(), 1);
      assert.equal(await page.$(CARD), null, 'no pop-up card for a hidden window');

      server.invoke(n.id);
      await until('the order page', async () => (await pathname(page)) === `/orders/${orderId}`);
      const state = { visible: (await hostCall(page, 'plugin:window|is_visible')).value };
      assert.deepEqual(state, { visible: true });
      await page.waitForFunction(() => document.visibilityState === 'visible', { timeout: 10_000 });
      // The second activation of the same click finds no target and stays put.
      await delay(800);
      assert.equal(await pathname(page), `/orders/${orderId}`);
      assert.equal(await page.evaluate(() => history.length <= 3), true);
    } finally {
      await server.stop();
      speech.remove();
    }
  });

  test('window in front: the same push gives a pop-up card and no Notify; logout stops the old account\'s alerts', { timeout: 150_000 }, async () => {
    await control('POST', '/__test/reset');
    const server = await startNotificationServer(desk.busAddress);
    try {
      const host = await loggedInHost();
      const { page } = host;
      await streamOpen();
      await hostCall(page, 'show_window');
      await until('the window to be focused', async () => (await hostCall(page, 'plugin:window|is_focused')).value === true);

      await pushOrder('鲜牛奶 2 箱');
      const card = await page.waitForSelector(CARD, { timeout: 15_000 });
      assert.match(await card.evaluate((n) => n.textContent), /鲜牛奶 2 箱/);
      // Past the card's slide-in.
      await delay(800);
      await screenshot(page, 'popup-card');
      await delay(1_000);
      assert.equal(server.notifications().length, 0);

      // Logout from the user menu.
      await page.click('[data-testid="user-menu"]');
      await page.waitForSelector('::-p-text(退出登录)', { timeout: 5_000 });
      const items = await page.$$('.ant-dropdown-menu-item');
      for (const item of items) {
        if ((await item.evaluate((n) => n.textContent)).includes('退出登录')) await item.click();
      }
      await page.waitForSelector(LOGIN, { timeout: 15_000 });
      await hostCall(page, 'hide_window');
      await delay(1_000);
      const before = (await control('GET', '/__test/journal')).length;
      await pushOrder('旧账号的订单');
      // Longer than a fallback cycle, so a poll of the old account would have run.
      await delay(7_000);
      assert.equal(server.notifications().length, 0);
      const journal = (await control('GET', '/__test/journal')).slice(before);
      assert.deepEqual(journal.filter((e) => e.path === '/api/v3/orders' || e.path === '/api/v3/messages').map((e) => e.path), []);
    } finally {
      await server.stop();
    }
  });

  test('a start without an answer from the back end keeps the login; the retry restores it', { timeout: 150_000 }, async () => {
    await control('POST', '/__test/reset');
    const first = await loggedInHost();
    const dataHome = first.paths.dataHome;
    await hostCall(first.page, 'quit_app', {}, { timeout: 1_000 }).catch(() => {});
    assert.equal(await first.waitForExit(20_000), 0);

    // Every attempt of the session check at start meets a server error.
    await control('POST', '/__test/faults', { path: '/api/v3/session', steps: [503, 503, 503, 503] });
    const second = await desk.launchHost({ dataHome });
    const { page } = second;
    await page.waitForSelector(LOGIN, { timeout: 40_000 });
    assert.equal((await hostCall(page, 'get_token')).ok, true, 'the stored login is kept');
    const refresh = await page.waitForSelector('::-p-text(点击刷新)', { timeout: 10_000 });
    await refresh.click();
    await page.waitForSelector(SHELL, { timeout: 20_000 });
  });
});
