// Toasts and the window against the notification servers and shells of real desktops, each
// started headless on the test's X server (tests/desktop/peers.mjs): with another program's
// window in front, or the workbench's window minimised, a new order from the stream shows a
// banner within a few seconds, and a user's click on it brings the workbench's window forward
// (the window manager's active window) on the order's page.
// QUENMAR_DESKTOP_PEERS=dunst,xfce,... runs some of them only.
import { test } from 'node:test';
import assert from 'node:assert/strict';
import { until as untilWithin, withDesktop } from './harness.mjs';
import { backendControl, loggedInHost } from './bridge.mjs';
import { selectedPeers, startOtherWindow, startPeer } from './peers.mjs';

const until = (what, probe, timeout) => untilWithin(what, timeout, probe, 100);

// The wait that is a fault beyond it: a banner that comes later is one a user at another
// program has missed.
const BANNER_WITHIN_MS = 5_000;
const FORWARD_WITHIN_MS = 10_000;

for (const peer of selectedPeers()) {
  withDesktop((desk) => {
    const control = (method, p, body) => backendControl(desk.origin, method, p, body);
    const push = (body) => control('POST', '/__test/stream/push', body);

    // How the window is out of sight when the order comes.
    const away = [
      {
        name: 'another window in front',
        async put(shell) {
          const other = await startOtherWindow(shell.otherDisplay, { env: shell.otherEnv });
          await shell.focus('Other program');
          await until('the other window to be active', async () => (await shell.focused())?.title === 'Other program', 10_000);
          return other;
        },
      },
      {
        name: 'the window minimised',
        async put(shell) {
          // As the window manager has it: a Wayland client is not told it was minimised.
          await shell.minimise('Quenmar');
          return null;
        },
      },
    ];

    for (const { name, put } of away) test(`${name}: an order shows its toast at once; a click brings the window forward on the order`, { timeout: 240_000 }, async () => {
      await control('POST', '/__test/reset');
      const t0 = Date.now();
      const shell = await startPeer(peer, desk);
      let other;
      try {
        const { host, page } = await loggedInHost(desk, { env: shell.hostEnv });
        await until('the event stream', async () => (await push({ event: 'heartbeat', data: {} })).delivered > 0, 30_000);
        const isOurs = (w) => w !== null && w.title === 'Quenmar' && w.pid === host.proc.pid;
        await until('the main window to be the active one at start', async () => isOurs(await shell.focused()), 15_000);

        other = await put(shell, page);
        // The page has been told it lost the focus: an order now is one for a toast.
        await page.waitForFunction(() => !document.hasFocus(), { timeout: 10_000 });
        assert.equal(await shell.banner(), null, 'no toast before the order');

        const pushedAt = Date.now();
        const { payload } = await push({ event: 'new_order', persist: 'order', data: { orderTitle: '鲜牛奶 1 箱' } });
        // Where the peer's banner can be read, it is the order's (a banner of something else in
        // its place is no toast for the order).
        const ordersBanner = async () => {
          const shown = await shell.banner();
          return shown && (shown.summary === undefined || shown.summary === '新订单提醒') ? shown : null;
        };
        await until(`the order's toast on ${peer}`, ordersBanner, BANNER_WITHIN_MS).catch(async (err) => {
          throw new Error(`${err.message}\n${await shell.describe()}\nhost log:\n${host.logs.all.slice(-15).join('\n')}`);
        });
        const shownMs = Date.now() - pushedAt;

        const clicked = await shell.click();
        const clickedAt = Date.now();
        const want = `/orders/${payload.targetId}`;
        await until(`the page ${want}`, async () => (await page.evaluate(() => location.pathname)) === want, FORWARD_WITHIN_MS).catch(async (err) => {
          throw new Error(`${err.message} (at ${await page.evaluate(() => location.pathname)}; clicked ${JSON.stringify(clicked ?? {})})\n${await shell.describe()}\nhost log:\n${host.logs.all.slice(-15).join('\n')}`);
        });
        await until('the main window to be the active one', async () => isOurs(await shell.focused()), FORWARD_WITHIN_MS).catch(async (err) => {
          throw new Error(`${err.message}: active ${JSON.stringify(await shell.focused())}, the host's pid ${host.proc.pid}\n${await shell.describe()}\nhost log:\n${host.logs.all.slice(-15).join('\n')}`);
        });
        await page.waitForFunction(() => document.hasFocus() && document.visibilityState === 'visible', { timeout: 10_000 });
        console.log(`${peer}, ${name}: started in ${shell.startMs} ms, toast shown ${shownMs} ms after the push, window in front ${Date.now() - clickedAt} ms after the click, case ${Date.now() - t0} ms`);
      } finally {
        await other?.stop();
        await shell.stop();
      }
    });
  }, { name: `real desktop: ${peer}` });
}
