// The host on a Wayland session: a headless weston beside the test's Xvfb (its Xwayland). Weston
// offers no xdg_activation_v1, so a native Wayland window cannot be brought forward there, and
// without a seat nothing ever has the keyboard: what is tested is that the host says so, and
// that without a platform of the user's choice it runs on Xwayland, where it can.
import { test } from 'node:test';
import assert from 'node:assert/strict';
import { execFile } from 'node:child_process';
import fs from 'node:fs';
import os from 'node:os';
import path from 'node:path';
import { promisify } from 'node:util';
import { setTimeout as delay } from 'node:timers/promises';
import { spawnManaged, until, withDesktop } from './harness.mjs';
import { appReady, hostCall } from './bridge.mjs';
import { startNotificationServer } from './notification-server.mjs';

async function startWeston() {
  const runtime = fs.mkdtempSync(path.join(os.tmpdir(), 'quenmar-wayland-'));
  fs.chmodSync(runtime, 0o700);
  const socket = 'wayland-quenmar-test';
  const weston = spawnManaged('weston', 'weston', ['--backend=headless-backend.so', `--socket=${socket}`, '--idle-time=0'], {
    env: { PATH: process.env.PATH, XDG_RUNTIME_DIR: runtime },
  });
  await until('the Wayland socket', 10_000, () => fs.existsSync(path.join(runtime, socket)));
  return {
    env: { WAYLAND_DISPLAY: socket, XDG_RUNTIME_DIR: runtime },
    stop: async () => {
      await weston.stop();
      fs.rmSync(runtime, { recursive: true, force: true });
    },
  };
}

withDesktop((desk) => {
  const withWeston = async (body) => {
    const weston = await startWeston();
    const server = await startNotificationServer(desk.busAddress);
    try {
      await body(weston, server);
    } finally {
      await server.stop();
      await weston.stop();
    }
  };
  const ourX11Windows = async () => {
    const run = promisify(execFile)('xdotool', ['search', '--name', '^Quenmar$'], { env: { PATH: process.env.PATH, DISPLAY: desk.display } });
    return (await run.then((r) => r.stdout, () => '')).trim().split('\n').filter(Boolean);
  };

  test('a native Wayland window that the compositor does not activate is reported as not brought forward', { timeout: 120_000 }, async () => {
    await withWeston(async (weston, server) => {
      // The user's choice of platform stands.
      const host = await desk.launchHost({ env: { ...weston.env, QT_QPA_PLATFORM: 'wayland', XDG_SESSION_TYPE: 'wayland' } });
      const { page } = host;
      await appReady(page);
      assert.deepEqual(await ourX11Windows(), [], 'no X11 window');
      assert.deepEqual(await hostCall(page, 'show_notification', { title: '新订单', body: '' }), { ok: true, value: null });
      server.invoke((await server.nextNotify(1)).id, 'a-token-the-compositor-never-issued');
      await host.waitForLog(/\[WARN\] \[quenmar::commands\] 主窗口未能前置：窗口管理器没有激活它$/, 10_000);
      assert.equal((await hostCall(page, 'plugin:window|is_focused')).value, false);
      await delay(500);
      assert.ok(!host.logs.all.some((l) => l.includes('主窗口已强制前置并聚焦')), 'no claim that the window came forward');
    });
  });

  test('on a Wayland session without a platform of the user\'s choice the window is an Xwayland one and comes forward', { timeout: 120_000 }, async () => {
    await withWeston(async (weston, server) => {
      const host = await desk.launchHost({ env: { ...weston.env, QT_QPA_PLATFORM: undefined, XDG_SESSION_TYPE: 'wayland' } });
      const { page } = host;
      await appReady(page);
      assert.ok((await ourX11Windows()).length > 0, 'the window is on the X display');
      assert.deepEqual(await hostCall(page, 'hide_window'), { ok: true, value: null });
      // Qt settles the focus lost with the hide a moment later; a click comes long after.
      await delay(1_000);
      assert.deepEqual(await hostCall(page, 'show_notification', { title: '新订单', body: '' }), { ok: true, value: null });
      server.invoke((await server.nextNotify(1)).id);
      await host.waitForLog(/\[INFO\] \[quenmar::commands\] 主窗口已强制前置并聚焦$/, 10_000);
      assert.equal((await hostCall(page, 'plugin:window|is_focused')).value, true);
    });
  });
}, { name: 'desktop with a Wayland compositor', keyring: false });
