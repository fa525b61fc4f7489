// One program per user, display and data folder (and the version the installer has just started
// taking the place of a running one), and the way back to a closed window with and without a
// tray host, on the real host under a window manager.
import { test } from 'node:test';
import assert from 'node:assert/strict';
import { execFile } from 'node:child_process';
import fs from 'node:fs';
import os from 'node:os';
import path from 'node:path';
import { promisify } from 'node:util';
import { fileURLToPath } from 'node:url';
import { setTimeout as delay } from 'node:timers/promises';
import { REPO_ROOT, busNameHasOwner, spawnManaged, until, waitForBusName, withDesktop } from './harness.mjs';
import { appReady, backendControl, hostCall, loggedInHost, SHELL } from './bridge.mjs';
import { closeWindows, startTrayOwner, startWindowManager, windowsNamed, wmState, x } from './x11-window.mjs';

const WATCHER = fileURLToPath(new URL('./fake-status-notifier-watcher.py', import.meta.url));
const HOLDER = fileURLToPath(new URL('./fake-instance-holder.py', import.meta.url));
const ID = 'com.vellumark.quenmar';
const MADE_WAY = /\[INFO\] \[quenmar\] 新版本已启动，本实例退出$/;
const NOT_REPLACED = /\[WARN\] \[quenmar\] 正在运行的实例未在 15 秒内退出，新版本无法启动: /;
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

// The instance names on the bus: the identifier and one element more.
async function instanceNames(busAddress) {
  const { stdout } = await promisify(execFile)('dbus-send', [
    `--bus=${busAddress}`, '--print-reply', '--dest=org.freedesktop.DBus', '/org/freedesktop/DBus',
    'org.freedesktop.DBus.ListNames',
  ]);
  return [...stdout.matchAll(/string "([^"]+)"/g)].map((m) => m[1]).filter((n) => n.startsWith(`${ID}.`));
}

async function startHolder(busAddress, name) {
  const proc = spawnManaged('fake-instance-holder', '/usr/bin/python3', [HOLDER, name, `/${ID.replaceAll('.', '/')}`], {
    env: { PATH: process.env.PATH, LANG: 'C.UTF-8', DBUS_SESSION_BUS_ADDRESS: busAddress },
    cwd: path.dirname(HOLDER),
    stdin: 'pipe',
  });
  await proc.waitForLine(/"event": "ready"/, 10_000, { streams: ['stdout'] });
  await waitForBusName(busAddress, name);
  return proc;
}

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

  test('the version the installer starts while the program runs takes its place: the running one quits with 0 and keeps what it stored, the new one shows its window and writes the marker', { timeout: 150_000 }, async () => {
    const dir = fs.mkdtempSync(path.join(os.tmpdir(), 'quenmar-install-'));
    try {
      await backendControl(desk.origin, 'POST', '/__test/reset');
      const { host: old, page, token } = await loggedInHost(desk);
      await until('the event stream', 30_000, async () => (await streams()) === 1);
      await page.evaluate(() => localStorage.setItem('qm.test.persist', 'kept'));

      const marker = path.join(dir, 'shown');
      const fresh = await desk.launchHost({ dataHome: old.paths.dataHome, env: { QUENMAR_INSTALL_MARKER: marker } });
      assert.equal(await old.waitForExit(20_000), 0, 'the running one ends with 0');
      assert.equal(count(old, MADE_WAY), 1, old.logs.all.join('\n'));
      assert.equal(count(old, SHOWN_AGAIN), 0, 'it did not show its window instead');
      assert.equal(count(fresh, HANDED_OVER), 0);

      await fresh.page.waitForSelector(SHELL, { timeout: 30_000 });
      await until('the marker', 30_000, async () => fs.existsSync(marker));
      assert.deepEqual(await hostCall(fresh.page, 'get_token'), { ok: true, value: token });
      assert.equal(await fresh.page.evaluate(() => localStorage.getItem('qm.test.persist')), 'kept');
      assert.deepEqual(await hostCall(fresh.page, 'plugin:window|is_visible'), { ok: true, value: true });
      assert.ok((await windowsNamed(desk.display, 'Quenmar')).length > 0, 'a window on the display');
      await until('the new stream', 30_000, async () => (await streams()) === 1);
      await delay(2_000);
      assert.equal(await streams(), 1, 'one stream, the new one');
      assert.equal(fresh.proc.exit, null, 'the new one keeps running');

      // It holds the name now: a later start hands over to it.
      const since = fresh.logs.all.length;
      const later = await desk.launchHost({ dataHome: old.paths.dataHome, connect: false });
      assert.equal(await later.waitForExit(20_000), 0);
      await fresh.waitForLog(SHOWN_AGAIN, 10_000, { since });
    } finally {
      fs.rmSync(dir, { recursive: true, force: true });
    }
  });

  test('a holder that does not make way: the installer\'s start ends non-zero within its wait and writes no marker; a plain start still hands over', { timeout: 150_000 }, async () => {
    const dir = fs.mkdtempSync(path.join(os.tmpdir(), 'quenmar-install-'));
    let holder;
    try {
      const dataHome = path.join(dir, 'data');
      // The name a real start claims for this data folder, then held by a process that only answers.
      const probe = await desk.launchHost({ dataHome, connect: false });
      await probe.waitForLog(/启动成功/, 30_000);
      const names = await instanceNames(desk.busAddress);
      assert.equal(names.length, 1, names.join(', '));
      await probe.stop();
      await until('the name free', 10_000, async () => !(await busNameHasOwner(desk.busAddress, names[0])));
      holder = await startHolder(desk.busAddress, names[0]);

      const marker = path.join(dir, 'shown');
      const cases = [
        { what: "the installer's start", env: { QUENMAR_INSTALL_MARKER: marker }, replace: true, log: NOT_REPLACED, exitsWith: (c) => c !== 0 },
        { what: 'a plain start', env: {}, replace: undefined, log: HANDED_OVER, exitsWith: (c) => c === 0 },
      ];
      for (const c of cases) {
        const since = holder.lines.length;
        const host = await desk.launchHost({ dataHome, env: c.env, connect: false });
        // The wait is 15 s, and the call before it at most 5 s more.
        const code = await host.waitForExit(30_000);
        assert.ok(c.exitsWith(code), `${c.what}: exit ${code}\n${host.logs.all.join('\n')}`);
        assert.equal(count(host, c.log), 1, `${c.what}: ${host.logs.all.join('\n')}`);
        assert.ok(!host.logs.all.some((l) => /启动成功/.test(l)), `${c.what}: it ended before its window`);
        const asked = JSON.parse(await holder.waitForLine(/"event": "activate"/, 1_000, { since, streams: ['stdout'] }));
        assert.equal(asked.platform_data['quenmar-replace'], c.replace, c.what);
        assert.equal(holder.exit, null, 'the holder still runs');
      }
      assert.ok(!fs.existsSync(marker), 'no marker: the installer goes back to the version that runs');
    } finally {
      await holder?.stop();
      fs.rmSync(dir, { recursive: true, force: true });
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
