// The real host under Xvfb: start-up, the embedded page and its policy, the command bridge and
// who may use it, and what survives a restart.
import { test } from 'node:test';
import assert from 'node:assert/strict';
import fs from 'node:fs';
import path from 'node:path';
import { withDesktop, APP_ORIGIN } from './harness.mjs';
import { appReady, backendToken, hostCall } from './bridge.mjs';

const VERSION = '6.1.68';

// The page is up once the workbench shows the login page or the shell; the version then
// comes through the same bridge the page's own module uses.
async function appVersionText(page) {
  await appReady(page);
  const answer = await hostCall(page, 'get_app_version');
  assert.equal(answer.ok, true, JSON.stringify(answer));
  return answer.value;
}

withDesktop((desk) => {
  test('starts, logs its banner and renders the embedded page in a 1280 x 800 window', { timeout: 90_000 }, async () => {
    const host = await desk.launchHost();
    const banner = await host.waitForLog(/\[INFO\] \[quenmar\] Quenmar v6\.1\.68 启动成功$/);
    assert.match(banner, /^\[\d{4}-\d\d-\d\d \d\d:\d\d:\d\d\.\d{3}\] \[INFO\] \[quenmar\] /);
    assert.equal(await appVersionText(host.page), VERSION);
    const view = await host.page.evaluate(() => ({
      title: document.title,
      w: window.innerWidth,
      h: window.innerHeight,
      origin: location.origin,
    }));
    assert.deepEqual(view, { title: 'Quenmar', w: 1280, h: 800, origin: APP_ORIGIN });
  });

  test('answers commands and refuses framework commands outside the permission set', { timeout: 90_000 }, async () => {
    const host = await desk.launchHost();
    await appVersionText(host.page);
    const cases = [
      ['get_app_version', {}, { ok: true, value: VERSION }],
      ['get_platform', {}, { ok: true, value: 'windows' }],
      ['plugin:window|set_size', { width: 10, height: 10 }, { ok: false, error: 'Command plugin:window|set_size not allowed by ACL' }],
      ['plugin:window|is_minimized', {}, { ok: true, value: false }],
      ['get_dnd ', {}, { ok: false, error: 'Command get_dnd  not found' }],
      ['set_dnd', {}, { ok: false, error: 'invalid args `enabled` for command `set_dnd`: command set_dnd missing required key enabled' }],
      ['set_dnd', { enabled: true }, { ok: true, value: null }],
      ['get_dnd', { extra: 1 }, { ok: true, value: true }],
    ];
    for (const [cmd, args, expected] of cases) {
      assert.deepEqual(await hostCall(host.page, cmd, args), expected, `${cmd} ${JSON.stringify(args)}`);
    }
    await host.waitForLog(/\[INFO\] \[quenmar::commands\] 免打扰模式: 已开启$/);
  });

  test('delivers events to the listeners registered through the bridge, and only to them', { timeout: 90_000 }, async () => {
    const host = await desk.launchHost();
    await appVersionText(host.page);
    await host.page.evaluate(() => {
      window.__events = [];
      document.addEventListener('quenmar-ipc-event', (e) => window.__events.push(JSON.parse(e.detail)));
    });
    const listened = await hostCall(host.page, 'plugin:event|listen', { event: 'probe-event', target: { kind: 'Any' }, handler: 77 });
    assert.equal(listened.ok, true);
    await hostCall(host.page, 'plugin:event|emit', { event: 'other-event', payload: 1 });
    await hostCall(host.page, 'plugin:event|emit', { event: 'probe-event', payload: { n: 2 } });
    await host.page.waitForFunction(() => window.__events.length > 0, { timeout: 5_000 });
    assert.deepEqual(await host.page.evaluate(() => window.__events), [
      { event: 'probe-event', id: listened.value, handler: 77, payload: { n: 2 } },
    ]);
    assert.deepEqual(await hostCall(host.page, 'plugin:event|unlisten', { event: 'probe-event', eventId: listened.value }), { ok: true, value: null });
    await hostCall(host.page, 'plugin:event|emit', { event: 'probe-event', payload: 3 });
    await new Promise((r) => setTimeout(r, 300));
    assert.equal(await host.page.evaluate(() => window.__events.length), 1, 'nothing arrives after unlisten');
  });

  test('serves the page for client routes and unknown files, under a policy that blocks inline scripts', { timeout: 90_000 }, async () => {
    const host = await desk.launchHost();
    const { page } = host;
    await appVersionText(page);

    await page.goto(`${APP_ORIGIN}/settings`, { waitUntil: 'load' });
    assert.equal(await appVersionText(page), VERSION, 'a reload on /settings serves the page');
    assert.equal(await page.evaluate(() => location.pathname), '/settings');

    await page.goto(`${APP_ORIGIN}/img/not-embedded.png`, { waitUntil: 'load' });
    assert.equal(await appVersionText(page), VERSION, 'an unknown image path is answered with the page');

    const inline = await page.evaluate(
      () =>
        new Promise((resolve) => {
          const violations = [];
          document.addEventListener('securitypolicyviolation', (e) => violations.push(e.violatedDirective));
          const s = document.createElement('script');
          s.textContent = 'window.__inlineRan = true;';
          document.head.appendChild(s);
          setTimeout(() => resolve({ ran: window.__inlineRan === true, violations }), 300);
        }),
    );
    assert.equal(inline.ran, false, 'the injected inline script must not run');
    assert.ok(inline.violations.some((d) => d.startsWith('script-src')), `violations: ${inline.violations}`);
  });

  test('a frame from another origin reaches nothing of the host', { timeout: 90_000 }, async () => {
    const host = await desk.launchHost();
    const { page } = host;
    await appVersionText(page);
    // The page's policy would not even load the frame; lift it for this page so the bridge
    // itself is what is tested.
    await page.setBypassCSP(true);
    await page.reload({ waitUntil: 'load' });
    await appVersionText(page);
    const src = `${desk.origin}/test/frame.html`;
    await page.evaluate((src) => {
      const f = document.createElement('iframe');
      f.src = src;
      document.body.appendChild(f);
    }, src);
    const frame = await new Promise((resolve, reject) => {
      const deadline = Date.now() + 15_000;
      const poll = () => {
        const f = page.frames().find((fr) => fr.url() === src);
        if (f) return resolve(f);
        if (Date.now() > deadline) return reject(new Error('frame did not load'));
        setTimeout(poll, 100);
      };
      poll();
    });
    await frame.waitForFunction(() => window.__testFrame !== undefined, { timeout: 10_000 });
    const seen = await frame.evaluate(() => ({
      qt: typeof window.qt,
      channel: typeof window.QWebChannel,
      top: (() => {
        try {
          return typeof window.top.document;
        } catch {
          return 'blocked';
        }
      })(),
    }));
    assert.deepEqual(seen, { qt: 'undefined', channel: 'undefined', top: 'blocked' });
    assert.deepEqual(await hostCall(frame, 'get_token', {}, { timeout: 2_000 }), { timedOut: true });
    // The top document of the application still works.
    assert.deepEqual(await hostCall(page, 'get_app_version'), { ok: true, value: VERSION });
  });

  test('keeps the token protected and the web storage across a restart; quit_app exits with 0', { timeout: 120_000 }, async () => {
    const first = await desk.launchHost();
    const dataHome = first.paths.dataHome;
    await appVersionText(first.page);
    // A token the demo back end accepts, so the second start restores the session with it.
    const token = await backendToken(desk.origin);
    assert.deepEqual(await hostCall(first.page, 'get_token'), { ok: false, error: '未找到 SessionToken' });
    assert.deepEqual(await hostCall(first.page, 'set_token', { token }), { ok: true, value: null });
    await first.page.evaluate(() => localStorage.setItem('qm.test.persist', 'kept'));
    await first.waitForLog(/SessionToken 已更新$/);
    assert.ok(!first.logs.all.some((l) => l.includes(token)), 'the token never appears in a log line');

    const storeFile = path.join(dataHome, 'com.vellumark.quenmar', 'quenmar.json');
    const stored = fs.readFileSync(storeFile, 'utf8');
    assert.ok(!stored.includes(token), 'the store holds no plain token');
    assert.match(JSON.parse(stored).SessionToken, /^qm-protected:v1:/);

    // The process may end before the answer reaches the page.
    await hostCall(first.page, 'quit_app', {}, { timeout: 1_000 }).catch(() => {});
    await first.waitForLog(/\[INFO\] \[quenmar::commands\] 用户请求退出应用$/);
    assert.equal(await first.waitForExit(20_000), 0);

    const second = await desk.launchHost({ dataHome });
    await second.page.waitForSelector('[data-testid="main-layout"]', { timeout: 30_000 });
    assert.deepEqual(await hostCall(second.page, 'get_token'), { ok: true, value: token });
    assert.equal(await second.page.evaluate(() => localStorage.getItem('qm.test.persist')), 'kept');
    assert.deepEqual(await hostCall(second.page, 'get_dnd'), { ok: true, value: false });
  });
});
