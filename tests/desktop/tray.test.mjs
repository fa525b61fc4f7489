// The tray against a fake StatusNotifierWatcher on the private session bus: registration,
// tooltip and menu as a tray host reads them, a left click, menu clicks, the close button that
// only hides the window, and quit.
import { test } from 'node:test';
import assert from 'node:assert/strict';
import { execFile } from 'node:child_process';
import path from 'node:path';
import { fileURLToPath } from 'node:url';
import { promisify } from 'node:util';
import { setTimeout as delay } from 'node:timers/promises';
import { spawnManaged, waitForBusName, withDesktop } from './harness.mjs';
import { appReady, hostCall } from './bridge.mjs';

const run = promisify(execFile);
const WATCHER = fileURLToPath(new URL('./fake-status-notifier-watcher.py', import.meta.url));

async function startWatcher(busAddress) {
  const proc = spawnManaged('fake-status-notifier-watcher', '/usr/bin/python3', [WATCHER], {
    env: { PATH: process.env.PATH, LANG: 'C.UTF-8', DBUS_SESSION_BUS_ADDRESS: busAddress },
    cwd: path.dirname(WATCHER),
    stdin: 'pipe',
  });
  await proc.waitForLine(/"event": "ready"/, 10_000, { streams: ['stdout'] });
  await waitForBusName(busAddress, 'org.kde.StatusNotifierWatcher');
  let seq = 0;
  const ask = async (cmd, extra = {}) => {
    const n = ++seq;
    proc.proc.stdin.write(`${JSON.stringify({ cmd, seq: n, ...extra })}\n`);
    const line = await proc.waitForLine(new RegExp(`"event": "reply", "seq": ${n},`), 10_000, { streams: ['stdout'] });
    const reply = JSON.parse(line);
    if (!reply.ok) throw new Error(`watcher ${cmd}: ${reply.error}`);
    return reply;
  };
  return {
    registered: () => proc.waitForLine(/"event": "registered"/, 20_000, { streams: ['stdout'] }),
    ask,
    stop: () => proc.stop(),
  };
}

// A window manager's close button: WM_DELETE_WINDOW sent to the top-level window.
const CLOSE_WINDOW = `
import ctypes, sys
x = ctypes.CDLL("libX11.so.6")
x.XOpenDisplay.restype = ctypes.c_void_p
x.XInternAtom.restype = ctypes.c_ulong
x.XInternAtom.argtypes = [ctypes.c_void_p, ctypes.c_char_p, ctypes.c_int]
x.XSendEvent.argtypes = [ctypes.c_void_p, ctypes.c_ulong, ctypes.c_int, ctypes.c_long, ctypes.c_void_p]
x.XFlush.argtypes = [ctypes.c_void_p]
class Ev(ctypes.Structure):
    _fields_ = [("type", ctypes.c_int), ("serial", ctypes.c_ulong), ("send_event", ctypes.c_int),
                ("display", ctypes.c_void_p), ("window", ctypes.c_ulong), ("message_type", ctypes.c_ulong),
                ("format", ctypes.c_int), ("l", ctypes.c_long * 5), ("pad", ctypes.c_long * 16)]
d = x.XOpenDisplay(None)
w = int(sys.argv[1])
ev = Ev(type=33, send_event=1, window=w, message_type=x.XInternAtom(d, b"WM_PROTOCOLS", 0), format=32)
ev.l[0] = x.XInternAtom(d, b"WM_DELETE_WINDOW", 0)
x.XSendEvent(d, w, 0, 0, ctypes.byref(ev))
x.XFlush(d)
`;

async function closeMainWindow(display) {
  const env = { PATH: process.env.PATH, DISPLAY: display };
  const { stdout } = await run('xdotool', ['search', '--onlyvisible', '--name', '^Quenmar$'], { env, timeout: 5_000 });
  const ids = stdout.split('\n').filter(Boolean);
  assert.ok(ids.length > 0, 'a visible main window');
  for (const id of ids) await run('/usr/bin/python3', ['-c', CLOSE_WINDOW, id], { env, timeout: 5_000 });
}

const visible = async (page) => (await hostCall(page, 'plugin:window|is_visible')).value;

async function until(what, probe, timeout = 10_000) {
  const deadline = Date.now() + timeout;
  while (!(await probe())) {
    if (Date.now() > deadline) throw new Error(`timed out waiting for ${what}`);
    await delay(100);
  }
}

withDesktop((desk) => {
  const withTray = async (body) => {
    // Qt looks for a tray host once, when the icon is made: the watcher comes first.
    const watcher = await startWatcher(desk.busAddress);
    try {
      const host = await desk.launchHost();
      await host.page.waitForFunction(() => document.readyState === 'complete', { timeout: 20_000 });
      await watcher.registered();
      await body(host, watcher);
    } finally {
      await watcher.stop();
    }
  };

  test('the item registers with the tooltip and the six entries in order', { timeout: 90_000 }, async () => {
    await withTray(async (host, watcher) => {
      const item = await watcher.ask('item');
      assert.equal(item.tooltip, 'Quenmar');
      const { entries } = await watcher.ask('layout');
      assert.deepEqual(
        entries.map((e) => (e.type === 'separator' ? '-' : e.label)),
        ['显示主窗口', '检查更新', '-', '免打扰模式', '-', '退出Quenmar'],
      );
      for (const e of entries) {
        assert.equal(e.enabled, true);
        assert.equal(e.visible, true);
        assert.equal(e.toggle, '', `${e.label} is a plain item`);
      }
    });
  });

  test('closing the window hides it to the tray; a left click brings it back', { timeout: 90_000 }, async () => {
    await withTray(async (host, watcher) => {
      await host.waitForLog(/启动成功/);
      assert.equal(await visible(host.page), true);
      await closeMainWindow(desk.display);
      await host.waitForLog(/\[INFO\] \[quenmar\] 窗口关闭请求：已最小化到托盘$/);
      await until('the window to hide', async () => (await visible(host.page)) === false);
      assert.equal(host.proc.exit, null, 'the process keeps running');
      await watcher.ask('activate');
      await until('the window to show', async () => (await visible(host.page)) === true);
      assert.ok(!host.logs.all.some((l) => l.includes('主窗口被销毁')));
    });
  });

  test('menu clicks: show, do-not-disturb twice, quit with exit code 0', { timeout: 90_000 }, async () => {
    await withTray(async (host, watcher) => {
      assert.deepEqual(await hostCall(host.page, 'hide_window'), { ok: true, value: null });
      await watcher.ask('click', { label: '显示主窗口' });
      await until('the window to show', async () => (await visible(host.page)) === true);

      await watcher.ask('click', { label: '免打扰模式' });
      await host.waitForLog(/\[INFO\] \[quenmar::tray\] 免打扰模式: 开启$/);
      assert.deepEqual(await hostCall(host.page, 'get_dnd'), { ok: true, value: true });
      await watcher.ask('click', { label: '免打扰模式' });
      await host.waitForLog(/\[INFO\] \[quenmar::tray\] 免打扰模式: 关闭$/);
      assert.equal((await watcher.ask('layout')).entries[3].label, '免打扰模式');

      await watcher.ask('click', { label: '检查更新' });
      await host.waitForLog(/\[INFO\] \[quenmar::tray\] 托盘菜单: 检查更新$/);
      await host.waitForLog(/\[INFO\] \[quenmar::tray\] 托盘: 已是最新版本$/);

      await watcher.ask('click', { label: '退出Quenmar' });
      await host.waitForLog(/\[INFO\] \[quenmar::tray\] 托盘菜单: 退出应用$/);
      assert.equal(await host.waitForExit(15_000), 0);
    });
  });

  test('set_tray_badge sends the count as a launcher-entry signal, 0 without a visible badge; request_user_attention logs its kind', { timeout: 90_000 }, async () => {
    const monitor = spawnManaged('dbus-monitor', '/usr/bin/dbus-monitor', [
      '--address', desk.busAddress, "type='signal',interface='com.canonical.Unity.LauncherEntry'",
    ]);
    try {
      const host = await desk.launchHost();
      await host.waitForLog(/启动成功/);
      // The workbench reports its own unread count (0) once at start; the calls below come after it.
      await appReady(host.page);
      await host.waitForLog(/\[INFO\] \[quenmar::tray\] 任务栏角标更新: 0$/);
      // dbus-monitor prints a signal over several lines; "count-visible" is the last of them.
      const complete = (lines) => [...lines.join('\n').matchAll(/string "count-visible"\s+variant\s+boolean/g)].length;
      await until("the workbench's own signal", () => complete(monitor.stream('stdout')) >= 1);
      const offset = monitor.stream('stdout').length;
      for (const count of [0, 7]) {
        const since = host.logs.all.length;
        assert.deepEqual(await hostCall(host.page, 'set_tray_badge', { count }), { ok: true, value: null });
        await host.waitForLog(new RegExp(`\\[INFO\\] \\[quenmar::tray\\] 任务栏角标更新: ${count}$`), 5_000, { since });
      }
      await until('both signals', () => complete(monitor.stream('stdout').slice(offset)) >= 2);
      const text = monitor.stream('stdout').slice(offset).join('\n');
      assert.match(text, /string "application:\/\/com\.vellumark\.quenmar\.desktop"/);
      const counts = [...text.matchAll(/string "count"\s+variant\s+int64 (\d+)/g)].map((m) => Number(m[1]));
      assert.deepEqual(counts, [0, 7]);
      // A dock hides the badge of 0.
      const visible = [...text.matchAll(/string "count-visible"\s+variant\s+boolean (true|false)/g)].map((m) => m[1]);
      assert.deepEqual(visible, ['false', 'true']);

      for (const [args, kind] of [
        [{ kind: 'critical' }, 'Critical'],
        [{ kind: 'Critical' }, 'Informational'],
        [{ kind: 'informational' }, 'Informational'],
        [{}, 'Informational'],
      ]) {
        const since = host.logs.all.length;
        assert.deepEqual(await hostCall(host.page, 'request_user_attention', args), { ok: true, value: null });
        await host.waitForLog(new RegExp(`\\[INFO\\] \\[quenmar::commands\\] 请求用户注意: ${kind}$`), 5_000, { since });
      }
    } finally {
      await monitor.stop();
    }
  });

  test('no tray host at start is not a start-up failure', { timeout: 90_000 }, async () => {
    const host = await desk.launchHost();
    await host.waitForLog(/启动成功/);
    assert.equal(host.proc.exit, null);
  });
}, { name: 'tray' });
