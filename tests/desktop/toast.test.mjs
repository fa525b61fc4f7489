// Toasts: the real host against a recording notification server on the private session bus.
import { test } from 'node:test';
import assert from 'node:assert/strict';
import { execFile } from 'node:child_process';
import fs from 'node:fs';
import os from 'node:os';
import path from 'node:path';
import { promisify } from 'node:util';
import { setTimeout as delay } from 'node:timers/promises';
import { spawnManaged, withDesktop } from './harness.mjs';
import { appReady, backendControl, hostCall, loggedInHost } from './bridge.mjs';
import { startNotificationServer } from './notification-server.mjs';

const ACTIVATED = 'notification-activated';
const DISMISSED = 'notification-dismissed';
const HANDLERS = { [ACTIVATED]: 910001, [DISMISSED]: 910002 };


// Records the two toast events as the page receives them, with the page's clock.
async function recordToastEvents(page) {
  await page.evaluate((handlers) => {
    window.__toastEvents = [];
    const mine = new Set(Object.values(handlers));
    document.addEventListener('quenmar-ipc-event', (e) => {
      const m = JSON.parse(e.detail);
      if (mine.has(m.handler)) window.__toastEvents.push({ event: m.event, payload: m.payload, t: performance.timeOrigin + performance.now() });
    });
  }, HANDLERS);
  for (const [event, handler] of Object.entries(HANDLERS)) {
    const r = await hostCall(page, 'plugin:event|listen', { event, target: { kind: 'Any' }, handler });
    assert.equal(r.ok, true, `listen ${event}`);
  }
}

async function until(what, probe, timeout = 5_000) {
  const deadline = Date.now() + timeout;
  while (!(await probe())) {
    if (Date.now() > deadline) throw new Error(`timed out waiting for ${what}`);
    await delay(50);
  }
}

const events = (page) => page.evaluate(() => window.__toastEvents);

const X_CLIENT = new URL('./x-client.py', import.meta.url).pathname;

// tests/desktop/x-client.py on `display`: `watch` records activation requests, `window` holds a
// window the user just used, `now` reads the X server's time.
async function xClient(display, mode) {
  const proc = spawnManaged(`x-client ${mode}`, '/usr/bin/python3', [X_CLIENT, mode], {
    env: { PATH: process.env.PATH, DISPLAY: display },
    stdin: 'pipe',
  });
  const records = () => proc.stream('stdout').map((line) => JSON.parse(line));
  if (mode === 'now') {
    await proc.waitForLine(/"event": "now"/, 10_000, { streams: ['stdout'] });
    await proc.stop();
    return records()[0].time;
  }
  await proc.waitForLine(/"event": "ready"/, 10_000, { streams: ['stdout'] });
  return { records, window: records().find((r) => r.event === 'window'), stop: () => proc.stop() };
}

const xRun = async (display, cmd, args) =>
  (await promisify(execFile)(cmd, args, { env: { PATH: process.env.PATH, DISPLAY: display }, timeout: 5_000 })).stdout;
const ourWindows = async (display) => (await xRun(display, 'xdotool', ['search', '--name', '^Quenmar$'])).trim().split('\n').map(Number);

async function waitForEvents(page, n, timeout = 10_000) {
  await page.waitForFunction((n) => window.__toastEvents.length >= n, { timeout }, n);
  return events(page);
}

async function windowState(page) {
  const q = async (cmd) => (await hostCall(page, `plugin:window|${cmd}`)).value;
  return { visible: await q('is_visible'), minimized: await q('is_minimized'), focused: await q('is_focused') };
}

withDesktop((desk) => {
  const withServer = async (options, body) => {
    const server = await startNotificationServer(desk.busAddress, options);
    try {
      const host = await desk.launchHost();
      await appReady(host.page);
      await recordToastEvents(host.page);
      await body(host, server);
    } finally {
      await server.stop();
    }
  };

  test('do-not-disturb mutes the toast: null, the muted line, nothing reaches the server', { timeout: 90_000 }, async () => {
    await withServer({}, async (host, server) => {
      assert.deepEqual(await hostCall(host.page, 'set_dnd', { enabled: true }), { ok: true, value: null });
      assert.deepEqual(await hostCall(host.page, 'show_notification', { title: 't', body: 'b' }), { ok: true, value: null });
      await host.waitForLog(/\[INFO\] \[quenmar::commands\] 免打扰模式开启，通知已静音$/);
      await delay(500);
      assert.equal(server.notifications().length, 0);
      assert.ok(!host.logs.all.some((l) => l.includes('通知已发送')));
    });
  });

  test('a click brings the hidden window to the front and yields two activations 300 ms apart; a close after it is no dismissal', { timeout: 90_000 }, async () => {
    await withServer({}, async (host, server) => {
      const { page } = host;
      assert.deepEqual(await hostCall(page, 'hide_window'), { ok: true, value: null });
      assert.equal((await windowState(page)).visible, false);
      // The window has been in the tray for a while when a toast comes; Qt settles a lost
      // focus with a delay, and a show inside it is not what is tested here.
      await delay(1_000);

      assert.deepEqual(await hostCall(page, 'show_notification', { title: '新订单', body: '请处理' }), { ok: true, value: null });
      const n = await server.nextNotify(1);
      // The product's name heads the toast; the entry the hint names gives it the icon.
      assert.equal(n.app_name, 'Quenmar');
      assert.equal(n.icon, 'com.vellumark.quenmar');
      assert.equal(n.replaces_id, 0);
      assert.equal(n.summary, '新订单');
      assert.equal(n.body, '请处理');
      // Servers that draw the default action as a button invoke it only from a labelled one.
      assert.deepEqual(n.actions, ['default', '查看']);
      assert.equal(n.hints.urgency, 2);
      assert.equal(n.hints['suppress-sound'], true);
      assert.equal(n.hints['desktop-entry'], 'com.vellumark.quenmar');
      await host.waitForLog(/\[INFO\] \[quenmar::commands\] 通知已发送: 新订单$/);

      // Many servers close a toast right after its click: the click is the answer.
      const clickedAt = Date.now();
      server.invoke(n.id);
      server.close(n.id, 2);
      const got = await waitForEvents(page, 2);
      assert.deepEqual(got.map((e) => [e.event, e.payload]), [[ACTIVATED, null], [ACTIVATED, null]]);
      // The host sends the second 300 ms after the first. The page, just shown again and
      // resuming its work, may receive the first one late, so the second is measured from
      // the click (same machine, same epoch clock).
      const second = got[1].t - clickedAt;
      assert.ok(second >= 290, `second activation ${second} ms after the click`);
      assert.ok(got[1].t - got[0].t > 0);
      await host.waitForLog(/\[INFO\] \[quenmar::commands\] 主窗口已强制前置并聚焦$/);
      await until('the window to be active', () => windowState(page).then((s) => s.focused));
      assert.deepEqual(await windowState(page), { visible: true, minimized: false, focused: true });
      await delay(700);
      assert.equal((await events(page)).length, 2, 'no dismissal and no third activation');
    });
  });

  test('an older toast clicked after newer ones gives its own pair; a close gives one dismissal', { timeout: 90_000 }, async () => {
    await withServer({}, async (host, server) => {
      const { page } = host;
      for (const title of ['a', 'b']) {
        assert.deepEqual(await hostCall(page, 'show_notification', { title, body: '' }), { ok: true, value: null });
      }
      const first = await server.nextNotify(1);
      const second = await server.nextNotify(2);
      assert.notEqual(first.id, second.id);
      server.close(second.id, 1);
      assert.deepEqual((await waitForEvents(page, 1)).map((e) => e.event), [DISMISSED]);
      server.invoke(first.id);
      assert.deepEqual((await waitForEvents(page, 3)).map((e) => e.event), [DISMISSED, ACTIVATED, ACTIVATED]);
      // A second answer for an answered toast is dropped.
      server.close(first.id, 2);
      server.close(second.id, 2);
      await delay(700);
      assert.equal((await events(page)).length, 3);
    });
  });

  test('texts with markup characters are shown literally', { timeout: 120_000 }, async () => {
    const title = '<b>订单 & "客户"</b>';
    const body = '<i>a & b</i> <a href="x">';
    // A server that renders markup in the body gets it escaped; the summary is never markup.
    await withServer({}, async (host, server) => {
      assert.deepEqual(await hostCall(host.page, 'show_notification', { title, body }), { ok: true, value: null });
      const n = await server.nextNotify(1);
      assert.equal(n.summary, title);
      assert.equal(n.body, '&lt;i&gt;a &amp; b&lt;/i&gt; &lt;a href="x"&gt;');
      assert.equal(server.capabilityQueries(), 1);
      assert.deepEqual(await hostCall(host.page, 'show_notification', { title: '', body: '' }), { ok: true, value: null });
      const empty = await server.nextNotify(2);
      assert.deepEqual([empty.summary, empty.body], ['', '']);
      assert.equal(server.capabilityQueries(), 1, 'capabilities are asked once');
    });
    // A plain-text server gets the body as it is.
    await withServer({ caps: ['body', 'actions'] }, async (host, server) => {
      assert.deepEqual(await hostCall(host.page, 'show_notification', { title, body }), { ok: true, value: null });
      const n = await server.nextNotify(1);
      assert.deepEqual([n.summary, n.body], [title, body]);
    });
  });

  test('lone surrogates in a toast are shown as U+FFFD; whole pairs and escaped-looking text stay as they are', { timeout: 90_000 }, async () => {
    // The page's JSON.stringify writes a lone surrogate as an escape ("\ud800"), a whole pair
    // as the character itself.
    const cases = [
      { title: '新\ud800单', body: '', summary: '新\ufffd单', shown: '' },
      { title: '\udfff', body: '', summary: '\ufffd', shown: '' },
      { title: '\udc00\ud800', body: '', summary: '\ufffd\ufffd', shown: '' },
      { title: '😀\ud800', body: '', summary: '😀\ufffd', shown: '' },
      { title: '\ud800\ud83d\ude00', body: '', summary: '\ufffd😀', shown: '' },
      { title: 'x\\ud800', body: '', summary: 'x\\ud800', shown: '' },
      { title: 'x\\\ud800', body: '', summary: 'x\\\ufffd', shown: '' },
      { title: '"\ud800"', body: '', summary: '"\ufffd"', shown: '' },
      { title: 't', body: 'a\ud800 & b', summary: 't', shown: 'a\ufffd &amp; b' },
    ];
    await withServer({}, async (host, server) => {
      for (const [i, c] of cases.entries()) {
        const r = await hostCall(host.page, 'show_notification', { title: c.title, body: c.body });
        assert.deepEqual(r, { ok: true, value: null }, JSON.stringify(c.title));
        const n = await server.nextNotify(i + 1);
        assert.deepEqual([n.summary, n.body], [c.summary, c.shown], JSON.stringify(c.title));
      }
      await host.waitForLog(/\[INFO\] \[quenmar::commands\] 通知已发送: 新\ufffd单$/);
      console.log(`${cases.length} toasts with surrogates sent, ${server.notifications().length} received`);
    });
  });

  test('without a server the call rejects; a server that vanishes leaves its toasts unanswered', { timeout: 90_000 }, async () => {
    const host = await desk.launchHost();
    await appReady(host.page);
    await recordToastEvents(host.page);
    const none = await hostCall(host.page, 'show_notification', { title: 't', body: 'b' });
    assert.equal(none.ok, false);
    assert.match(none.error, /org\.freedesktop\.Notifications/);
    assert.ok(!host.logs.all.some((l) => l.includes('通知已发送')));

    const server = await startNotificationServer(desk.busAddress);
    try {
      assert.deepEqual(await hostCall(host.page, 'show_notification', { title: 't', body: 'b' }), { ok: true, value: null });
      await server.nextNotify(1);
      server.quit();
      await server.proc.waitForExit(10_000);
      await delay(700);
      assert.deepEqual(await events(host.page), []);
      assert.deepEqual(await hostCall(host.page, 'get_dnd'), { ok: true, value: false }, 'the host still answers');
    } finally {
      await server.stop();
    }
  });

  test('in the background the attention request reaches the host only after the toast\'s Notify was answered', { timeout: 180_000 }, async () => {
    const control = (method, p, body) => backendControl(desk.origin, method, p, body);
    const push = (body) => control('POST', '/__test/stream/push', body);
    // A server that shows the banner before it replies, a little faster than the page's
    // longest wait for a toast.
    const server = await startNotificationServer(desk.busAddress, { notifyDelay: 700 });
    try {
      await control('POST', '/__test/reset');
      const { host, page } = await loggedInHost(desk);
      await until('the event stream', async () => (await push({ event: 'heartbeat', data: {} })).delivered > 0, 30_000);
      assert.deepEqual(await hostCall(page, 'hide_window'), { ok: true, value: null });
      await page.waitForFunction(() => document.visibilityState === 'hidden', { timeout: 10_000 });
      await delay(1_000);
      await push({ event: 'new_order', persist: 'order', data: { orderTitle: '家政保洁 2 小时' } });
      const n = await server.nextNotify(1, 15_000);
      await host.waitForLog(/\[INFO\] \[quenmar::commands\] 请求用户注意: Informational$/, 15_000);
      const askedAt = Date.now();
      await until('the record of the reply', () => server.replied(n.id) !== undefined, 2_000);
      const repliedAt = server.replied(n.id).t;
      assert.ok(repliedAt <= askedAt, `attention asked ${repliedAt - askedAt} ms before the toast's reply`);
      assert.equal(server.notifications().length, 1);
    } finally {
      await server.stop();
    }
  });

  test('without a window manager the X server decides: a click stamped before another window took the focus leaves that window focused', { timeout: 120_000 }, async () => {
    const server = await startNotificationServer(desk.busAddress);
    const other = await xClient(desk.display, 'window');
    try {
      const host = await desk.launchHost();
      const { page } = host;
      await appReady(page);
      await recordToastEvents(page);
      const before = await xClient(desk.display, 'now');
      const focusOther = async () => {
        await xRun(desk.display, 'xdotool', ['windowfocus', String(other.window.id)]);
        await until('the other window to hold the focus', () => windowState(page).then((s) => !s.focused));
      };
      const cases = [
        // The click happened before the user went to the other window: the server refuses it.
        { name: 'stamped before', token: () => `quenmar-test_TIME${before}`, forward: false },
        { name: 'stamped after', token: async () => `quenmar-test_TIME${await xClient(desk.display, 'now')}`, forward: true },
        { name: 'no time in the token', token: async () => 'a-token-without-a-time', forward: true },
      ];
      for (const [i, c] of cases.entries()) {
        await focusOther();
        const since = host.logs.all.length;
        assert.deepEqual(await hostCall(page, 'show_notification', { title: c.name, body: '' }), { ok: true, value: null });
        server.invoke((await server.nextNotify(i + 1)).id, await c.token());
        await waitForEvents(page, 2 * (i + 1));
        const line = await host.waitForLog(/\[quenmar::commands\] 主窗口(已强制前置并聚焦|未能前置：窗口管理器没有激活它)$/, 5_000, { since });
        assert.match(line, c.forward ? /\[INFO\] .*已强制前置并聚焦$/ : /\[WARN\] .*未能前置/, c.name);
        if (c.forward) await until('the window to be active', () => windowState(page).then((s) => s.focused));
        assert.equal((await windowState(page)).focused, c.forward, c.name);
        const focus = Number((await xRun(desk.display, 'xdotool', ['getwindowfocus'])).trim());
        assert.equal(focus === other.window.id, !c.forward, `${c.name}: X focus on ${focus}`);
      }
    } finally {
      await other.stop();
      await server.stop();
    }
  });

  test('start-up registers the identifier under the user registry and a desktop entry', { timeout: 90_000 }, async () => {
    const host = await desk.launchHost();
    await host.waitForLog(/\[INFO\] \[quenmar::notif_reg\] \[notif_reg\] AUMID 自注册完成: com\.vellumark\.quenmar$/);
    const hive = fs.readFileSync(path.join(host.paths.configHome, 'com.vellumark.quenmar', 'registry', 'HKEY_CURRENT_USER.ini'), 'utf8');
    assert.match(hive, /^\[Software\\Classes\\AppUserModelId\\com\.vellumark\.quenmar\]$/m);
    assert.match(hive, /^DisplayName=sz:Quenmar$/m);
    assert.match(hive, /^ShowInSettings=dword:00000001$/m);
    assert.match(hive, /^IconUri=sz:\/.*\/quenmar$/m);
    const entry = fs.readFileSync(path.join(host.paths.dataHome, 'applications', 'com.vellumark.quenmar.desktop'), 'utf8');
    assert.match(entry, /^Name=Quenmar$/m);
    // Quoted only when the path holds a character the Exec rules reserve.
    assert.match(entry, /^Exec=("?)\/.*\/quenmar\1$/m);
    // Shown in the menu and the dash, tied to the running window by its class, with the program's
    // own icon written where the entry points.
    assert.doesNotMatch(entry, /^NoDisplay=/m);
    await appReady(host.page);
    const classes = [];
    for (const id of await ourWindows(desk.display)) classes.push(await xRun(desk.display, 'xprop', ['-id', String(id), 'WM_CLASS']));
    const windowClass = classes.find((c) => c.startsWith('WM_CLASS(STRING)'));
    assert.match(windowClass ?? '', new RegExp(`"${entry.match(/^StartupWMClass=(.+)$/m)?.[1]}"`), classes.join(''));
    const icon = entry.match(/^Icon=(.+)$/m)?.[1];
    assert.equal(icon, path.join(host.paths.dataHome, 'icons', 'hicolor', '128x128', 'apps', 'com.vellumark.quenmar.png'));
    assert.deepEqual(fs.readFileSync(icon), fs.readFileSync(new URL('../../icons/128x128.png', import.meta.url)));
  });

  test('a registry key that cannot be created is a warning and start-up goes on', { timeout: 90_000 }, async () => {
    const configHome = fs.mkdtempSync(path.join(os.tmpdir(), 'quenmar-config-'));
    try {
      // A file where the hive's folder belongs.
      fs.mkdirSync(path.join(configHome, 'com.vellumark.quenmar'));
      fs.writeFileSync(path.join(configHome, 'com.vellumark.quenmar', 'registry'), '');
      const host = await desk.launchHost({ configHome });
      await host.waitForLog(/\[WARN\] \[quenmar\] \[notif_reg\] AUMID 注册失败\(不影响运行\): 创建 AUMID 注册表键失败: .+ \(os error \d+\)$/);
      await host.waitForLog(/\[INFO\] \[quenmar\] Quenmar v6\.1\.68 启动成功$/);
      await appReady(host.page);
      assert.ok(!host.logs.all.some((l) => l.includes('AUMID 自注册完成')));
      assert.ok(!fs.existsSync(path.join(host.paths.dataHome, 'applications', 'com.vellumark.quenmar.desktop')), 'no identity without the key');
    } finally {
      fs.rmSync(configHome, { recursive: true, force: true });
    }
  });
});

// Minimising needs a window manager: without one an X window has no iconic state.
async function startWindowManager(display) {
  const home = fs.mkdtempSync(path.join(os.tmpdir(), 'quenmar-wm-'));
  const env = { PATH: process.env.PATH, DISPLAY: display, HOME: home };
  const wm = spawnManaged('openbox', 'openbox', ['--sm-disable'], { env });
  const x = async (cmd, args) => (await promisify(execFile)(cmd, args, { env, timeout: 5_000 })).stdout;
  await until('the window manager', () => x('xprop', ['-root', '_NET_SUPPORTING_WM_CHECK']).then((o) => /window id/.test(o), () => false), 10_000);
  return {
    x,
    stop: async () => {
      await wm.stop();
      fs.rmSync(home, { recursive: true, force: true });
    },
  };
}

withDesktop((desk) => {
  test('a click restores the minimised window and makes it the active one', { timeout: 90_000 }, async () => {
    const wm = await startWindowManager(desk.display);
    const server = await startNotificationServer(desk.busAddress);
    try {
      const host = await desk.launchHost();
      const { page } = host;
      await appReady(page);
      await recordToastEvents(page);
      const windows = (await wm.x('xdotool', ['search', '--name', '^Quenmar$'])).trim().split('\n');
      for (const id of windows) await wm.x('xdotool', ['windowminimize', id]).catch(() => {});
      await until('the window to be minimised', () => windowState(page).then((s) => s.minimized && !s.focused));
      // The page is told, so what it does only for an unseen page (counter toasts) runs now.
      await page.waitForFunction(() => document.visibilityState === 'hidden', { timeout: 10_000 });

      assert.deepEqual(await hostCall(page, 'show_notification', { title: '新消息', body: '' }), { ok: true, value: null });
      server.invoke((await server.nextNotify(1)).id);
      assert.deepEqual((await waitForEvents(page, 2)).map((e) => e.event), [ACTIVATED, ACTIVATED]);
      await until('the window to be active', () => windowState(page).then((s) => s.focused));
      assert.deepEqual(await windowState(page), { visible: true, minimized: false, focused: true });
      await page.waitForFunction(() => document.visibilityState === 'visible', { timeout: 10_000 });
      const active = (await wm.x('xprop', ['-root', '_NET_ACTIVE_WINDOW'])).match(/0x[0-9a-f]+/)[0];
      assert.ok(windows.map((id) => Number(id)).includes(Number(active)), `active ${active}, ours ${windows}`);
    } finally {
      await server.stop();
      await wm.stop();
    }
  });

  test('a click with the server\'s token activates the window with the token\'s time, never with the time 0', { timeout: 120_000 }, async () => {
    const wm = await startWindowManager(desk.display);
    const watch = await xClient(desk.display, 'watch');
    const other = await xClient(desk.display, 'window');
    const server = await startNotificationServer(desk.busAddress);
    try {
      const host = await desk.launchHost();
      const { page } = host;
      await appReady(page);
      await recordToastEvents(page);
      const ours = await ourWindows(desk.display);
      const cases = [
        { name: 'startup id with a time', token: async () => `quenmar-test_TIME${await xClient(desk.display, 'now')}` },
        { name: 'token without a time', token: async () => 'a-token-without-a-time' },
        { name: 'no token', token: async () => undefined },
      ];
      for (const [i, c] of cases.entries()) {
        await wm.x('xdotool', ['windowactivate', '--sync', String(other.window.id)]);
        await until('the other window to be active', () => windowState(page).then((s) => !s.focused));
        const seen = watch.records().length;
        assert.deepEqual(await hostCall(page, 'show_notification', { title: c.name, body: '' }), { ok: true, value: null });
        const token = await c.token();
        server.invoke((await server.nextNotify(i + 1)).id, token);
        await waitForEvents(page, 2 * (i + 1));
        await until('the window to be active', () => windowState(page).then((s) => s.focused));
        const active = Number((await wm.x('xprop', ['-root', '_NET_ACTIVE_WINDOW'])).match(/0x[0-9a-f]+/)[0]);
        assert.ok(ours.includes(active), `${c.name}: active ${active}, ours ${ours}`);
        const requests = watch.records().slice(seen).filter((r) => r.event === 'activate' && ours.includes(r.window));
        assert.ok(requests.length >= 1, `${c.name}: an activation request`);
        const stamped = token?.match(/_TIME(\d+)$/)?.[1];
        for (const r of requests) {
          assert.equal(r.source, 1, c.name);
          if (stamped) assert.equal(r.time, Number(stamped), c.name);
          else assert.ok(r.time > 0, `${c.name}: time ${r.time}`);
        }
      }
      const zero = watch.records().filter((r) => r.event === 'activate' && ours.includes(r.window) && r.time === 0);
      assert.deepEqual(zero, [], 'no request with the time 0');
      assert.equal(host.logs.all.filter((l) => l.includes('主窗口已强制前置并聚焦')).length, cases.length);
    } finally {
      await server.stop();
      await other.stop();
      await watch.stop();
      await wm.stop();
    }
  });
}, { name: 'desktop with a window manager', keyring: false });
