// @ts-check
// The login page, built for the browser with the real session store and host
// bridge, against the real demo back end: a QR code shown, approved the way
// the phone would, and the login lands.
import { after, before, describe, test } from 'node:test';
import assert from 'node:assert/strict';
import { once } from 'node:events';
import { mkdtemp, rm } from 'node:fs/promises';
import { tmpdir } from 'node:os';
import { join } from 'node:path';
import { fileURLToPath } from 'node:url';
import { build } from 'vite';
import { launchChromium, watchPage } from './browser.mjs';
import { serveDist } from './server.mjs';
import { backendControl, startBackend } from './backend.mjs';
import { installStandin, standinLog } from './standin.mjs';

// The origin compiled into the client; the stand-in routes it to the real back end.
const COMPILED_ORIGIN = 'http://127.0.0.1:8787';
const HARNESS = fileURLToPath(new URL('./harness', import.meta.url));
const SRC = fileURLToPath(new URL('../src', import.meta.url));
const STATION = '13800000001';

/** @type {string} */ let outDir;
/** @type {Awaited<ReturnType<typeof serveDist>>} */ let pages;
/** @type {{ origin: string, proc: import('node:child_process').ChildProcess }} */ let backend;
/** @type {import('playwright-core').Browser} */ let browser;

/** @param {string} method @param {string} path @param {unknown} [json] */
const control = (method, path, json) => backendControl(backend.origin, method, path, json);

/** Opens the login page as a cold start without a stored token. */
async function openLogin(entry = '/login?redirect=%2Forders') {
  const context = await browser.newContext();
  await installStandin(
    context,
    {},
    { http: { allow: [COMPILED_ORIGIN], route: { [COMPILED_ORIGIN]: backend.origin } } },
  );
  const page = await context.newPage();
  page.setDefaultTimeout(20_000);
  const problems = await watchPage(page);
  await page.goto(`${pages.origin}/login.html?entry=${encodeURIComponent(entry)}`);
  return { context, page, problems };
}

/** The session id inside the QR content the page shows. */
async function shownSessionId(/** @type {import('playwright-core').Page} */ page) {
  await page.getByRole('img', { name: '登录二维码' }).waitFor();
  const payload = await page.getByText(/\/qr\/approve\?sessionId=/).textContent();
  const sessionId = new URL(payload ?? '').searchParams.get('sessionId');
  assert.ok(sessionId, `no session id in ${payload}`);
  return sessionId;
}

before(
  async () => {
    outDir = await mkdtemp(join(tmpdir(), 'quenmar-login-harness-'));
    await build({
      configFile: false,
      root: HARNESS,
      logLevel: 'warn',
      resolve: { alias: { '@': SRC } },
      define: { __BACKEND_ORIGIN__: JSON.stringify(COMPILED_ORIGIN) },
      build: {
        outDir,
        emptyOutDir: true,
        target: 'chrome102',
        modulePreload: { polyfill: false },
        chunkSizeWarningLimit: 4096,
        rolldownOptions: {
          input: join(HARNESS, 'login.html'),
          onLog(level, log, defaultHandler) {
            if (log.code === 'MODULE_LEVEL_DIRECTIVE') return;
            defaultHandler(level, log);
          },
        },
      },
    });
    pages = await serveDist(outDir);
    backend = await startBackend();
    browser = await launchChromium();
  },
  { timeout: 120_000 },
);

after(
  async () => {
    await browser?.close();
    await pages?.close();
    if (backend) {
      backend.proc.kill('SIGTERM');
      await once(backend.proc, 'exit');
    }
    if (outDir) await rm(outDir, { recursive: true, force: true });
  },
  { timeout: 30_000 },
);

describe('the login page against the demo back end', { timeout: 120_000 }, () => {
  test(
    'a QR code approved on the back end logs in, turns on start at login and lands on the target',
    { timeout: 60_000 },
    async () => {
      await control('POST', '/__test/reset');
      const { context, page, problems } = await openLogin();
      try {
        const sessionId = await shownSessionId(page);
        assert.match((await page.getByText(/后过期$/).textContent()) ?? '', /^[12]:\d\d 后过期$/);
        const src = await page.getByRole('img', { name: '登录二维码' }).getAttribute('src');
        assert.match(src ?? '', /^data:image\/png;base64,/);
        await page.getByRole('checkbox', { name: '开机自动启动' }).check();

        await control('POST', '/__test/qr/approve', { sessionId, phone: STATION });
        await page.getByTestId('landed').waitFor();
        assert.equal(await page.getByTestId('landed').textContent(), '/orders');

        const host = await standinLog(page);
        assert.equal(host.state.autostart, true, 'start at login turned on');
        assert.ok(host.state.token, 'the host keeps the token');
        assert.deepEqual(host.unexpected, []);
        const state = await page.evaluate(() => {
          const { isLoggedIn, roles, user } = /** @type {any} */ (window).__quenmarLogin.useAuthStore.getState();
          return { isLoggedIn, roles, nickname: user?.nickname };
        });
        assert.deepEqual(state, { isLoggedIn: true, roles: ['station_master'], nickname: '张站长' });
        const session = await fetch(`${backend.origin}/api/v3/session`, {
          headers: { Authorization: `Bearer ${host.state.token}` },
        });
        assert.equal(session.status, 200, 'the token is a live session');
        assert.deepEqual(await problems(), []);
      } finally {
        await context.close();
      }
    },
  );

  test('a code the back end expires shows "二维码已过期"; "刷新" shows a new one', { timeout: 60_000 }, async () => {
    await control('POST', '/__test/reset');
    const { context, page, problems } = await openLogin('/login');
    try {
      const first = await shownSessionId(page);
      await control('POST', '/__test/qr/expire', { sessionId: first });
      await page.getByText('二维码已过期').waitFor();
      await page.getByRole('button', { name: /(^| )刷新$/ }).click();
      const second = await shownSessionId(page);
      assert.notEqual(second, first);

      await control('POST', '/__test/qr/approve', { sessionId: second, phone: STATION });
      await page.getByTestId('landed').waitFor();
      assert.equal(await page.getByTestId('landed').textContent(), '/', 'no redirect: home');
      const host = await standinLog(page);
      assert.equal(host.state.autostart, false, 'an unticked box leaves start at login alone');
      assert.deepEqual(host.unexpected, []);
      assert.deepEqual(await problems(), []);
    } finally {
      await context.close();
    }
  });
});
