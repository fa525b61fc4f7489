// @ts-check
// The shipped bundle in Chromium with the host stand-in and the demo back end behind the
// stand-in's HTTP facility: the cold start to the login page, and a restored session that
// opens the shell on the requested route.
import { after, before, test } from 'node:test';
import assert from 'node:assert/strict';
import { standinLog } from './standin.mjs';
import { PHONES, startPagesRig } from './pages-rig.mjs';
import { setMapVendor } from './mapvendor.mjs';

/** @type {Awaited<ReturnType<typeof startPagesRig>>} */ let rig;
// What the bundle's server served tells which chunks a page loaded.
/** @type {Awaited<ReturnType<typeof startPagesRig>>['server']} */ let server;

before(
  async () => {
    rig = await startPagesRig();
    server = rig.server;
    await setMapVendor(rig.backend.origin);
  },
  { timeout: 120_000 },
);
after(async () => rig?.close(), { timeout: 30_000 });

/**
 * The workbench in a default window, not waiting for the shell (a cold start ends on the login
 * page); the station home at "/" draws its coverage map with the back end's map vendor.
 * @param {string | null} token
 */
const openApp = (token, path = '/') =>
  rig.open(token, path, { context: { viewport: { width: 1280, height: 720 } }, mapVendor: true, layout: false });

test(
  'a cold start without a token passes the restoring screen and shows the QR login',
  { timeout: 60_000 },
  async () => {
    const served = server.requests.length;
    const { context, page, problems } = await openApp(null, '/orders');
    try {
      assert.equal(await page.title(), 'Quenmar');
      await page.getByTestId('login-page').waitFor();
      await page.getByAltText('登录二维码').waitFor();
      assert.equal(await page.getByTestId('main-layout').count(), 0);
      const log = await standinLog(page);
      assert.deepEqual(log.unexpected, [], `unexpected host commands: ${log.unexpected.join(', ')}`);
      const cmds = log.calls.map((c) => c.cmd);
      assert.equal(cmds[0], 'get_token', 'the restore asks the host first');
      assert.ok(cmds.includes('plugin:event|listen'));
      // The pages come in chunks of their own: the login page needs the entry chunk, its sheet and the
      // first page's part of the component sheet only (and the bundler's module runtime, which the
      // entry imports once chunks share modules). What follows the session (polling, the stream)
      // comes after the first page, in a chunk of its own.
      const session = /^\/assets\/session-[\w-]+\.js$/;
      await page.waitForFunction(
        (pattern) =>
          performance.getEntriesByType('resource').some((e) => new RegExp(pattern).test(new URL(e.name).pathname)),
        session.source,
      );
      const assets = server.requests.slice(served).filter((path) => path.startsWith('/assets/'));
      const entry = (/** @type {string} */ path) =>
        /^\/assets\/(index-[\w-]+\.(js|css)|components-start-[\w-]+\.css|rolldown-runtime-[\w-]+\.js)$/.test(path);
      assert.deepEqual(
        assets.filter((path) => !entry(path) && !session.test(path)),
        [],
        'assets beyond the entry chunk and the session chunk',
      );
      assert.ok(
        assets.findIndex((path) => session.test(path)) >
          assets.findIndex((path) => /^\/assets\/index-[\w-]+\.js$/.test(path)),
      );
      assert.deepEqual(await problems(), []);
    } finally {
      await context.close();
    }
  },
);

test(
  'a stored login opens the shell on the requested route; an unknown path is replaced by "/"',
  { timeout: 60_000 },
  async () => {
    const { context, page, problems } = await openApp(await rig.tokenFor(PHONES.station), '/orders/1029');
    try {
      await page.getByTestId('main-layout').waitFor();
      // The seeded order behind the route is shown.
      await page.getByTestId('order-detail').getByText('家政保洁 2 小时').first().waitFor();
      // The counters are polled as soon as the session is restored, so the item may carry its badge.
      assert.match((await page.locator('.ant-menu-item-selected').textContent()) ?? '', /^订单处理(\s*\d+)?$/);
      // The station's name from the back end heads the sider and the header.
      await page.getByText('东湖一号站').first().waitFor();

      const before = await page.evaluate(() => history.length);
      await page.evaluate(() => {
        history.pushState(null, '', '/no/such/page');
        dispatchEvent(new PopStateEvent('popstate'));
      });
      await page.waitForFunction(() => location.pathname === '/');
      assert.equal(await page.evaluate(() => history.length), before + 1, 'the redirect replaced the entry');
      await page.getByTestId('station-home').getByText('工作台概览').waitFor();
      assert.deepEqual(await problems(), []);
    } finally {
      await context.close();
    }
  },
);

for (const [name, steps] of /** @type {const} */ ([
  ['slow', [{ delayMs: 9_000 }]],
  ['unreachable', [{ drop: true }, { drop: true }, { drop: true }, { drop: true }]],
])) {
  test(
    `logout from the user menu with a ${name} back end ends on the login page and stays there`,
    { timeout: 60_000 },
    async () => {
      const { context, page, problems } = await openApp(await rig.tokenFor(PHONES.station), '/orders');
      try {
        await page.getByTestId('main-layout').waitFor();
        await rig.control('POST', '/__test/faults', { method: 'POST', path: '/api/v3/auth/logout', steps });
        const journal = () => rig.control('GET', '/__test/journal');
        const before = (await journal()).length;

        await page.getByTestId('user-menu').click();
        await page.getByText('退出登录').click();
        await page.getByTestId('login-page').waitFor();
        // Through the whole back-end logout (up to 9 s, or 7 s of retries) and after it: never back in the shell.
        for (const end = Date.now() + 11_000; Date.now() < end;) {
          assert.equal(new URL(page.url()).pathname, '/login');
          assert.equal(await page.getByTestId('main-layout').count(), 0);
          await new Promise((r) => setTimeout(r, 250));
        }
        await page.getByAltText('登录二维码').waitFor();

        const after = (await journal()).slice(before);
        assert.ok(
          after.some((/** @type {any} */ e) => e.path === '/api/v3/auth/logout'),
          'the back end was told',
        );
        assert.equal(
          after.filter((/** @type {any} */ e) => e.path === '/api/v3/auth/desktop-login/start').length,
          1,
          'one QR login, not a second one',
        );
        assert.equal((await standinLog(page)).state.token, null, 'the stored token is gone');
        assert.deepEqual(await problems(), []);
      } finally {
        await context.close();
      }
    },
  );
}

test('"重新登录" on an expired session ends on the login page with one QR login', { timeout: 60_000 }, async () => {
  const { context, page, problems } = await openApp(await rig.tokenFor(PHONES.station), '/');
  try {
    await page.getByTestId('main-layout').waitFor();
    // The back end refuses the session on the next order list, as it does for a revoked token.
    await rig.control('POST', '/__test/faults', { method: 'GET', path: '/api/v3/orders', steps: [401] });
    await rig.go(page, '/orders');
    const relogin = page.getByRole('button', { name: '重新登录' });
    await relogin.waitFor();
    const before = (await rig.control('GET', '/__test/journal')).length;

    await relogin.click();
    await page.getByAltText('登录二维码').waitFor();
    // Longer than a second login page's start would take to reach the back end.
    await new Promise((r) => setTimeout(r, 2_000));
    const after = (await rig.control('GET', '/__test/journal')).slice(before);
    assert.equal(
      after.filter((/** @type {any} */ e) => e.path === '/api/v3/auth/desktop-login/start').length,
      1,
      'one QR login, not a second one',
    );
    assert.equal(await page.getByTestId('login-page').count(), 1);
    assert.equal(await page.getByTestId('main-layout').count(), 0);
    assert.equal((await standinLog(page)).state.token, null, 'the stored token is gone');
    assert.deepEqual(await problems(), []);
  } finally {
    await context.close();
  }
});
