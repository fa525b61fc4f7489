// @ts-check
// The API client and session store, built for the browser with the real host
// bridge, against the real demo back end. The page's own policy admits no
// connection to where the back end really listens, so every request that
// arrives went through the stand-in's HTTP facility.
import { after, before, describe, test } from 'node:test';
import assert from 'node:assert/strict';
import { once } from 'node:events';
import { existsSync } from 'node:fs';
import { mkdtemp, rm } from 'node:fs/promises';
import { tmpdir } from 'node:os';
import { join } from 'node:path';
import { fileURLToPath } from 'node:url';
import { build } from 'vite';
import { launchChromium, watchPage } from './browser.mjs';
import { serveDist } from './server.mjs';
import { backendControl, startBackend } from './backend.mjs';
import { installStandin, standinLog, emitHostEvent, urlAllowed } from './standin.mjs';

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

/** @returns {Promise<any[]>} */
const journal = () => control('GET', '/__test/journal');

/**
 * A fresh page of the harness with the stand-in as its host.
 * @param {{ state?: object, allow?: string[] }} [options]
 */
async function openPage({ state, allow = [COMPILED_ORIGIN] } = {}) {
  const context = await browser.newContext();
  const { httpSent } = await installStandin(
    context,
    {},
    {
      state,
      http: { allow, route: { [COMPILED_ORIGIN]: backend.origin } },
    },
  );
  const page = await context.newPage();
  page.setDefaultTimeout(20_000);
  const problems = await watchPage(page);
  await page.goto(`${pages.origin}/`);
  await page.waitForFunction(() => /** @type {any} */ (window).__quenmarClient !== undefined);
  return { context, page, problems, httpSent };
}

/** Problems other than the client's own expected log lines. */
async function unexpectedProblems(
  /** @type {() => Promise<string[]>} */ problems,
  /** @type {RegExp[]} */ expected = [],
) {
  return (await problems()).filter((p) => !expected.some((re) => re.test(p)));
}

/** Session state as plain data. */
const authState = (/** @type {import('playwright-core').Page} */ page) =>
  page.evaluate(() => {
    const { token, user, isLoggedIn, loading, roles, sessionExpired } = /** @type {any} */ (
      window
    ).__quenmarClient.useAuthStore.getState();
    return { token, user, isLoggedIn, loading, roles, sessionExpired };
  });

before(
  async () => {
    if (!existsSync(join(SRC, 'host', 'http.ts'))) {
      throw new Error(`${SRC}/host/http.ts is missing: the client reaches the back end only through its httpFetch`);
    }
    outDir = await mkdtemp(join(tmpdir(), 'quenmar-harness-'));
    await build({
      configFile: false,
      root: HARNESS,
      logLevel: 'warn',
      resolve: { alias: { '@': SRC } },
      define: { __BACKEND_ORIGIN__: JSON.stringify(COMPILED_ORIGIN) },
      build: { outDir, emptyOutDir: true, target: 'chrome102', modulePreload: { polyfill: false } },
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

describe('the client through the host stand-in and the demo back end', { timeout: 120_000 }, () => {
  test('QR login, a restore from the stored token, and logout', { timeout: 60_000 }, async () => {
    await control('POST', '/__test/reset');
    const first = await openPage();
    try {
      const start = await first.page.evaluate(() =>
        /** @type {any} */ (window).__quenmarClient.auth.startDesktopLogin(),
      );
      await control('POST', '/__test/qr/approve', { sessionId: start.sessionId, phone: STATION });
      const token = await first.page.evaluate(async ({ sessionId, pollKey }) => {
        const { auth, useAuthStore } = /** @type {any} */ (window).__quenmarClient;
        await useAuthStore.getState().initAuth();
        const status = await auth.getDesktopLoginStatus(sessionId, pollKey);
        await useAuthStore.getState().login(status.token);
        return status.token;
      }, start);

      const state = await authState(first.page);
      assert.equal(state.isLoggedIn, true);
      assert.deepEqual(state.roles, ['station_master']);
      assert.equal(state.user.nickname, '张站长');
      const host = await standinLog(first.page);
      assert.equal(host.state.token, token, 'the host keeps the token');
      assert.deepEqual(host.unexpected, []);
      const stored = await first.page.evaluate(
        () => JSON.stringify({ ...localStorage }) + JSON.stringify({ ...sessionStorage }),
      );
      assert.ok(!stored.includes(token), 'no token in the web view storage');

      const seen = await journal();
      const byPath = (/** @type {string} */ p) => seen.filter((e) => e.path === p);
      assert.ok(
        !('authorization' in byPath('/api/v3/auth/desktop-login/start')[0].headers),
        'the start goes without a token',
      );
      assert.equal(byPath('/api/v3/session')[0].headers.authorization, '[redacted]');
      assert.equal(byPath('/api/v3/session')[0].headers['content-type'], 'application/json');
      assert.deepEqual(
        byPath('/api/v3/auth/desktop-login/start')[0].body,
        '{"DeviceName":"Quenmar","Platform":"desktop"}',
      );
      assert.deepEqual(await unexpectedProblems(first.problems), []);

      // A new start restores the session from the token the host kept.
      const second = await openPage({ state: { token } });
      try {
        await second.page.evaluate(() =>
          /** @type {any} */ (window).__quenmarClient.useAuthStore.getState().initAuth(),
        );
        assert.deepEqual(await authState(second.page), {
          token,
          user: state.user,
          isLoggedIn: true,
          loading: false,
          roles: ['station_master'],
          sessionExpired: false,
        });
        await second.page.evaluate(() => /** @type {any} */ (window).__quenmarClient.useAuthStore.getState().logout());
        assert.equal((await standinLog(second.page)).state.token, null, 'logout clears the stored token');
        const session = await fetch(`${backend.origin}/api/v3/session`, {
          headers: { Authorization: `Bearer ${token}` },
        });
        assert.equal(session.status, 401, 'the back end ended the session');
        assert.deepEqual(await unexpectedProblems(second.problems), []);
      } finally {
        await second.context.close();
      }
    } finally {
      await first.context.close();
    }
  });

  test(
    'the session check at start is retried through a dropped connection and a 502',
    { timeout: 60_000 },
    async () => {
      await control('POST', '/__test/reset');
      const admin = await fetch(`${backend.origin}/api/v3/auth/admin-login`, {
        method: 'POST',
        headers: { 'Content-Type': 'application/json' },
        body: JSON.stringify({ phone: '13800000004', password: 'admin123' }),
      }).then((r) => r.json());
      await control('POST', '/__test/faults', { path: '/api/v3/session', steps: [{ drop: true }, 502] });
      const { context, page, problems } = await openPage({ state: { token: admin.data.token } });
      try {
        const started = Date.now();
        await page.evaluate(() => /** @type {any} */ (window).__quenmarClient.useAuthStore.getState().initAuth());
        const took = Date.now() - started;
        assert.ok(took >= 3000, `waited 1 s and 2 s between attempts, took ${took} ms`);
        const state = await authState(page);
        assert.equal(state.isLoggedIn, true);
        assert.deepEqual(state.roles, ['platform_admin']);
        assert.equal((await journal()).filter((e) => e.path === '/api/v3/session').length, 3);
        assert.deepEqual(await unexpectedProblems(problems), []);
      } finally {
        await context.close();
      }
    },
  );

  test('a start whose session check meets only server errors keeps the stored token', { timeout: 60_000 }, async () => {
    await control('POST', '/__test/reset');
    await control('POST', '/__test/faults', { path: '/api/v3/session', steps: [503, 503, 503, 503] });
    const { context, page } = await openPage({ state: { token: 'tok-kept' } });
    try {
      await page.evaluate(async () => {
        const { useAuthStore } = /** @type {any} */ (window).__quenmarClient;
        await useAuthStore.getState().initAuth();
        await useAuthStore.getState().logout();
      });
      assert.equal((await authState(page)).isLoggedIn, false);
      assert.equal((await standinLog(page)).state.token, 'tok-kept');
      assert.equal((await journal()).filter((e) => e.path === '/api/v3/session').length, 4);
    } finally {
      await context.close();
    }
  });

  test(
    'a URL outside the allow-list is refused with the host text before any connection',
    { timeout: 30_000 },
    async () => {
      await control('POST', '/__test/reset');
      const { context, page, httpSent } = await openPage({ allow: [COMPILED_ORIGIN] });
      try {
        const refused = await page.evaluate(async () => {
          const { httpFetch } = /** @type {any} */ (window).__quenmarClient;
          const out = [];
          for (const url of [
            'http://127.0.0.1:8788/api/v3/health',
            'https://127.0.0.1:8787/api/v3/health',
            'http://evil.example/',
          ]) {
            out.push(
              await httpFetch(url).then(
                () => 'sent',
                (/** @type {Error} */ e) => e.message,
              ),
            );
          }
          return out;
        });
        assert.deepEqual(refused, [
          'url not allowed on the configured scope: http://127.0.0.1:8788/api/v3/health',
          'url not allowed on the configured scope: https://127.0.0.1:8787/api/v3/health',
          'url not allowed on the configured scope: http://evil.example/',
        ]);
        assert.deepEqual(httpSent, []);
      } finally {
        await context.close();
      }

      // With the back end itself outside the list, the client sees the refusal as a transport failure.
      const closed = await openPage({ allow: [] });
      try {
        const message = await closed.page.evaluate(() =>
          /** @type {any} */ (window).__quenmarClient.client
            .apiGetText('/api/v3/health')
            .catch((/** @type {Error} */ e) => e.message),
        );
        assert.equal(message, `url not allowed on the configured scope: ${COMPILED_ORIGIN}/api/v3/health`);
        assert.deepEqual(await journal(), []);
      } finally {
        await closed.context.close();
      }
    },
  );

  test('an image upload arrives byte for byte and is served back', { timeout: 30_000 }, async () => {
    await control('POST', '/__test/reset');
    const token = await fetch(`${backend.origin}/api/v3/auth/admin-login`, {
      method: 'POST',
      headers: { 'Content-Type': 'application/json' },
      body: JSON.stringify({ phone: '13800000004', password: 'admin123' }),
    })
      .then((r) => r.json())
      .then((b) => b.data.token);
    const { context, page, problems } = await openPage({ state: { token } });
    try {
      const bytes = [0x89, 0x50, 0x4e, 0x47, 0x0d, 0x0a, 0x1a, 0x0a, 0x00, 0xff, 0x2d, 0x2d, 0x0d, 0x0a];
      const url = await page.evaluate(async (data) => {
        const { client, useAuthStore } = /** @type {any} */ (window).__quenmarClient;
        await useAuthStore.getState().initAuth();
        const file = new File([new Uint8Array(data)], 'a"b.png', { type: 'image/png' });
        return (await client.uploadImage(file, 'home_decor')).url;
      }, bytes);
      assert.match(url, /^http:\/\/127\.0\.0\.1:8787\/uploads\/home_decor\/[0-9a-f]{16}\.png$/);
      const served = await fetch(backend.origin + new URL(url).pathname);
      assert.equal(served.headers.get('content-type'), 'image/png');
      assert.deepEqual([...new Uint8Array(await served.arrayBuffer())], bytes);
      const upload = (await journal()).find((e) => e.path === '/api/v3/system/upload-image');
      assert.match(upload.headers['content-type'], /^multipart\/form-data; boundary=----FormBoundary[0-9a-z]+$/);
      assert.deepEqual(await unexpectedProblems(problems, [/\[uploadImage\]/]), []);
    } finally {
      await context.close();
    }
  });
});

describe('the stand-in answers the host commands as the host does', { timeout: 60_000 }, () => {
  test('commands, texts, events, window and autostart queries', { timeout: 30_000 }, async () => {
    const { context, page } = await openPage();
    try {
      const cases = [
        ['get_token', {}, { error: '未找到 SessionToken' }],
        ['set_token', { token: 't-1' }, { value: null }],
        ['get_token', {}, { value: 't-1' }],
        ['clear_cache', {}, { value: null }],
        ['get_token', {}, { error: '未找到 SessionToken' }],
        [
          'set_token',
          {},
          { error: 'invalid args `token` for command `set_token`: command set_token missing required key token' },
        ],
        ['get_dnd', {}, { value: false }],
        ['set_dnd', { enabled: true }, { value: null }],
        ['get_dnd', {}, { value: true }],
        ['play_voice_announcement', { notificationType: 'Chat' }, { value: null }],
        ['set_dnd', { enabled: false }, { value: null }],
        ['play_voice_announcement', { notificationType: 'Chat' }, { error: '未知的订单通知类型: Chat' }],
        ['play_voice_announcement', { notificationType: 'service_order' }, { value: null }],
        ['get_app_version', {}, { value: '6.1.68' }],
        ['show_notification', { title: 't', body: 'b' }, { value: null }],
        ['speak_text', { text: '新订单' }, { value: null }],
        ['set_tray_badge', { count: 0 }, { value: null }],
        ['request_user_attention', {}, { value: null }],
        ['check_update', {}, { value: 'latest' }],
        ['install_update', {}, { error: '没有可用的更新' }],
        ['open_url', { url: 'HTTPS://x.example' }, { error: '仅允许 https:// 和 tel: 协议的 URL' }],
        ['open_url', { url: 'tel:10086' }, { value: null }],
        ['open_notification_settings', {}, { value: null }],
        ['plugin:window|is_minimized', { label: 'main' }, { value: false }],
        ['plugin:window|is_focused', { label: 'main' }, { value: true }],
        ['plugin:autostart|is_enabled', {}, { value: false }],
        ['plugin:autostart|enable', {}, { value: null }],
        ['plugin:autostart|is_enabled', {}, { value: true }],
        ['get_platform', {}, { error: 'stand-in: unexpected command get_platform' }],
      ];
      const answers = await page.evaluate(
        async (list) => {
          const { invoke } = /** @type {any} */ (window).__quenmarClient;
          const out = [];
          for (const [cmd, args] of list) {
            out.push(
              await invoke(cmd, args).then(
                (/** @type {unknown} */ value) => ({ value }),
                (/** @type {string} */ error) => ({ error }),
              ),
            );
          }
          return out;
        },
        cases.map(([cmd, args]) => [cmd, args]),
      );
      assert.deepEqual(
        answers.map((a, i) => [cases[i][0], a]),
        cases.map(([cmd, , expected]) => [cmd, expected]),
      );
      assert.deepEqual((await standinLog(page)).unexpected, ['get_platform']);

      await page.evaluate(async () => {
        const w = /** @type {any} */ (window);
        w.__events = [];
        await w.__quenmarClient.listen('update-available', (/** @type {any} */ e) => w.__events.push(e.payload));
      });
      await emitHostEvent(page, 'update-available', '6.2.0');
      await emitHostEvent(page, 'update-status', 'latest');
      assert.deepEqual(await page.evaluate(() => /** @type {any} */ (window).__events), ['6.2.0']);
    } finally {
      await context.close();
    }
  });

  test('its allow-list check works on the parsed URL', { timeout: 5_000 }, () => {
    const patterns = ['https://api.example.com', 'https://*.static.example.com', 'http://localhost:5000'];
    for (const [url, allowed] of [
      ['https://api.example.com/api/v3/x?y=1', true],
      ['https://api.example.com:443/a', true],
      ['https://api.example.com@evil.example/', false],
      ['https://user@api.example.com/', false],
      ['https://api.example.com.evil.example/', false],
      ['http://api.example.com/', false],
      ['https://api.example.com:8443/', false],
      ['https://static.example.com/a.png', false],
      ['https://img.static.example.com/a.png', true],
      ['http://localhost:5000/x', true],
      ['http://localhost/x', false],
      ['not a url', false],
    ]) {
      assert.equal(urlAllowed(/** @type {string} */ (url), patterns), allowed, String(url));
    }
  });
});
