// One program per user, display and data folder, and the way back to a closed window with and
// without a tray host, on the real host under a window manager.
import { test } from 'node:test';
import assert from 'node:assert/strict';
import fs from 'node:fs';
import path from 'node:path';
import { fileURLToPath } from 'node:url';
import { setTimeout as delay } from 'node:timers/promises';
import { REPO_ROOT, spawnManaged, until, waitForBusName, withDesktop } from './harness.mjs';
import { appReady, backendControl, hostCall, loggedInHost } from './bridge.mjs';
import { closeWindows, startTrayOwner, startWindowManager, windowsNamed, wmState, x } from './x11-window.mjs';

const WATCHER = fileURLToPath(new URL('./fake-status-notifier-watcher.py', import.meta.url));
const HANDED_OVER = /\[INFO\] \[quenmar\] 已有实例在运行，已唤起其窗口$/;
const SHOWN_AGAIN = /\[INFO\] \[quenmar\] 程序再次启动，已显示主窗口$/;
const NO_TRAY = /\[WARN\] \[quenmar::tray\] 未检测到系统托盘，关闭窗口将最小化$/;
const TRAY_BACK = /\[INFO\] \[quenmar::tray\] 检测到系统托盘，关闭窗口将隐藏到托盘$/;
const CLOSED_TO_TRAY = /\[INFO\] \[quenmar\] 窗口关闭请求：已最小化到托盘$/;
const CLOSED_MINIMISED = /\[INFO\] \[quenmar\] 窗口关闭请求：未检测到系统托盘，已最小化窗口$/;

const windowState = async (page) => ({
  visible: (await hostCall(page, 'plugin:window|is_visible')).value,
  minimized: (await hostCall(page, 'plugin:window|is_minimized')).value,
});

// What the window manager made of the main window: Normal, Iconic (in the task bar), or
// Withdrawn / none (hidden).
async function mainWindowState(display) {
  for (const id of await windowsNamed(display, 'Quenmar')) {
    const state = await wmState(display, id);
    if (state) return state;
  }
  return null;
}

async function startWatcher(busAddress) {
  const proc = spawnManaged('fake-status-notifier-watcher', '/usr/bin/python3', [WATCHER], {
    env: { PATH: process.env.PATH, LANG: 'C.UTF-8', DBUS_SESSION_BUS_ADDRESS: busAddress },
    cwd: path.dirname(WATCHER),
    stdin: 'pipe',
  });
  await proc.waitForLine(/"event": "ready"/, 10_000, { streams: ['stdout'] });
  await waitForBusName(busAddress, 'org.kde.StatusNotifierWatcher');
  return { registered: () => proc.waitForLine(/"event": "registered"/, 20_000, { streams: ['stdout'] }), stop: () => proc.stop() };
}

const count = (host, re) => host.logs.all.filter((l) => re.test(l)).length;

withDesktop((desk) => {
  let wm;
  const streams = async () => (await backendControl(desk.origin, 'GET', '/__test/stream')).open;

  test('a second start with the same data folder hands over and ends with 0; the first shows its window again', { timeout: 150_000 }, async () => {
    wm = await startWindowManager(desk.display);
    try {
      await backendControl(desk.origin, 'POST', '/__test/reset');
      const { host: first, page } = await loggedInHost(desk);
      await until('the event stream', 30_000, async () => (await streams()) === 1);

      // A hidden window and a minimised one both come back.
      const away = [
        ['hidden', () => hostCall(page, 'hide_window'), { visible: false, minimized: false }],
        ['minimised', () => closeWindows(desk.display, 'Quenmar'), { visible: true, minimized: true }],
      ];
      for (const [name, send, expected] of away) {
        await send();
        await until(`the window ${name}`, 10_000, async () => {
          const s = await windowState(page);
          return s.visible === expected.visible && s.minimized === expected.minimized;
        });
        const since = first.logs.all.length;
        const second = await desk.launchHost({ dataHome: first.paths.dataHome, connect: false });
        assert.equal(await second.waitForExit(20_000), 0, `${name}: the second start ends with 0`);
        assert.ok(second.logs.all.some((l) => HANDED_OVER.test(l)), `${name}: the second start says it handed over`);
        // It ended before its web engine, window or banner.
        for (const absent of [/启动成功/, /DevTools listening/, /AUMID/]) {
          assert.ok(!second.logs.all.some((l) => absent.test(l)), `${name}: no ${absent} in ${second.logs.all.join('\n')}`);
        }
        await first.waitForLog(SHOWN_AGAIN, 10_000, { since });
        await until(`${name}: the window back`, 10_000, async () => {
          const s = await windowState(page);
          return s.visible && !s.minimized;
        });
        assert.equal(await mainWindowState(desk.display), 'Normal', `${name}: the window manager shows it`);
        assert.equal(first.proc.exit, null, 'the first keeps running');
      }
      // The stream the first opened is still the only one.
      await delay(2_000);
      assert.equal(await streams(), 1);
    } finally {
      await wm.stop();
    }
  });

  test('another data folder is another program: both run', { timeout: 120_000 }, async () => {
    const first = await desk.launchHost();
    await first.waitForLog(/启动成功/, 30_000);
    const second = await desk.launchHost(); // a data folder of its own
    await second.waitForLog(/启动成功/, 30_000);
    await appReady(second.page);
    assert.equal(first.proc.exit, null);
    assert.equal(second.proc.exit, null);
    for (const host of [first, second]) assert.equal(count(host, HANDED_OVER) + count(host, SHOWN_AGAIN), 0);
  });

  test('where no session bus answers, each start runs alone with one warning', { timeout: 120_000 }, async () => {
    const ALONE = /\[WARN\] \[quenmar\] 无法确认是否已有实例在运行，将独立运行: /;
    const env = { DBUS_SESSION_BUS_ADDRESS: 'unix:path=/nonexistent/quenmar-bus' };
    const first = await desk.launchHost({ env, connect: false });
    await first.waitForLog(/启动成功/, 30_000);
    const second = await desk.launchHost({ env, dataHome: first.paths.dataHome, connect: false });
    await second.waitForLog(/启动成功/, 30_000);
    for (const host of [first, second]) {
      assert.equal(host.proc.exit, null);
      assert.equal(count(host, ALONE), 1);
    }
  });

  test("the installed desktop entry's StartupWMClass is the running window's class", { timeout: 90_000 }, async () => {
    const entry = fs.readFileSync(path.join(REPO_ROOT, 'packaging', 'com.vellumark.quenmar.desktop'), 'utf8');
    const wanted = /^StartupWMClass=(.+)$/m.exec(entry)?.[1];
    assert.ok(wanted, 'the entry names a window class');
    const host = await desk.launchHost();
    await appReady(host.page);
    const classes = [];
    for (const id of await windowsNamed(desk.display, 'Quenmar')) {
      const m = /WM_CLASS\(STRING\) = "([^"]*)", "([^"]*)"/.exec(await x(desk.display, 'xprop', ['-id', id, 'WM_CLASS']).catch(() => ''));
      if (m) classes.push(m[2]);
    }
    assert.deepEqual(classes, [wanted]);
  });

  test('without a tray host a close minimises, with a warning once; a tray that comes brings back the hiding, one that goes ends it', { timeout: 150_000 }, async () => {
    wm = await startWindowManager(desk.display);
    try {
      const host = await desk.launchHost();
      const { page } = host;
      await appReady(page);
      await host.waitForLog(NO_TRAY, 10_000);

      const closeAndExpect = async (what, expected) => {
        const since = host.logs.all.length;
        await closeWindows(desk.display, 'Quenmar');
        await host.waitForLog(expected.log, 10_000, { since });
        await until(`${what}: the window ${expected.wm ?? 'hidden'}`, 10_000, async () => {
          const s = await windowState(page);
          return s.visible === expected.visible && s.minimized === expected.minimized && (await mainWindowState(desk.display)) === expected.wm;
        });
        assert.equal(host.proc.exit, null, `${what}: the process keeps running`);
      };
      // A task bar's click on the iconified window.
      const restore = async () => {
        for (const id of await windowsNamed(desk.display, 'Quenmar')) await x(desk.display, 'xdotool', ['windowactivate', id]).catch(() => {});
        await until('the window back', 10_000, async () => (await mainWindowState(desk.display)) === 'Normal');
      };
      const minimised = { log: CLOSED_MINIMISED, visible: true, minimized: true, wm: 'Iconic' };
      const hiddenOrWithdrawn = async () => ['Withdrawn', null].includes(await mainWindowState(desk.display));

      await closeAndExpect('no tray, first close', minimised);
      await restore();
      await closeAndExpect('no tray, second close', minimised);
      await restore();
      assert.equal(count(host, NO_TRAY), 1, 'the warning comes once');
      assert.equal(count(host, CLOSED_TO_TRAY), 0);

      const tray = await startTrayOwner(desk.display);
      try {
        await host.waitForLog(TRAY_BACK, 10_000);
        const since = host.logs.all.length;
        await closeWindows(desk.display, 'Quenmar');
        await host.waitForLog(CLOSED_TO_TRAY, 10_000, { since });
        await until('the window hidden', 10_000, async () => !(await windowState(page)).visible && (await hiddenOrWithdrawn()));
        assert.deepEqual(await hostCall(page, 'show_window'), { ok: true, value: null });
        await until('the window back', 10_000, async () => (await mainWindowState(desk.display)) === 'Normal');
      } finally {
        await tray.stop();
      }
      const since = host.logs.all.length;
      await host.waitForLog(NO_TRAY, 10_000, { since });
      await closeAndExpect('the tray gone', minimised);
    } finally {
      await wm.stop();
    }
  });

  test('with a tray host at start a close hides the window, as before', { timeout: 120_000 }, async () => {
    const watcher = await startWatcher(desk.busAddress);
    try {
      const host = await desk.launchHost();
      await appReady(host.page);
      await watcher.registered();
      await closeWindows(desk.display, 'Quenmar');
      await host.waitForLog(CLOSED_TO_TRAY, 10_000);
      await until('the window hidden', 10_000, async () => (await windowState(host.page)).visible === false);
      assert.equal(count(host, NO_TRAY), 0);
    } finally {
      await watcher.stop();
    }
  });
}, { name: 'instance and the way back', keyring: false });
