// @ts-check
// Shared rig of the stream's browser tests and benchmark: the demo back end on a
// free port, the stream harness built against it, Chromium, and a page that holds
// a station master's session through the host stand-in.
import { spawn } from 'node:child_process';
import { once } from 'node:events';
import { mkdtemp, rm } from 'node:fs/promises';
import { tmpdir } from 'node:os';
import { join } from 'node:path';
import { fileURLToPath } from 'node:url';
import { build } from 'vite';
import { launchChromium } from './browser.mjs';
import { serveDist } from './server.mjs';
import { installStandin, standinLog } from './standin.mjs';

const HARNESS = fileURLToPath(new URL('./stream-harness', import.meta.url));
const SRC = fileURLToPath(new URL('../src', import.meta.url));
const BACKEND = fileURLToPath(new URL('../../tools/demo-backend/server.mjs', import.meta.url));

export async function startRig() {
  const proc = spawn(process.execPath, [BACKEND, '--port', '0'], { stdio: ['ignore', 'pipe', 'inherit'] });
  const origin = await new Promise((resolve, reject) => {
    const timer = setTimeout(() => reject(new Error('demo back end did not start')), 10_000);
    proc.stdout.on('data', (d) => {
      const m = /listening on (http:\/\/\S+)/.exec(String(d));
      if (m) {
        clearTimeout(timer);
        resolve(m[1]);
      }
    });
  });
  const outDir = await mkdtemp(join(tmpdir(), 'quenmar-stream-'));
  // The event source is the web view's own connection, so the build names the back end's real origin.
  await build({
    configFile: false,
    root: HARNESS,
    logLevel: 'warn',
    resolve: { alias: { '@': SRC } },
    define: { __BACKEND_ORIGIN__: JSON.stringify(origin) },
    build: {
      outDir,
      emptyOutDir: true,
      target: 'chrome102',
      modulePreload: { polyfill: false },
      // The pop-up host's component library marks its modules "use client", as in the app's own build.
      rolldownOptions: { onLog: (level, log, handler) => log.code === 'MODULE_LEVEL_DIRECTIVE' || handler(level, log) },
      chunkSizeWarningLimit: 4096,
    },
  });
  const pages = await serveDist(outDir);
  const browser = await launchChromium();

  /** @param {string} method @param {string} path @param {unknown} [body] */
  const control = async (method, path, body) => {
    const res = await fetch(origin + path, {
      method,
      headers: { 'Content-Type': 'application/json' },
      body: body === undefined ? undefined : JSON.stringify(body),
    });
    return (await res.json()).data;
  };

  /** A fresh token from the QR login, by default the station master's. */
  const stationToken = async (phone = '13800000001') => {
    const start = await fetch(`${origin}/api/v3/auth/desktop-login/start`, {
      method: 'POST',
      headers: { 'Content-Type': 'application/json' },
      body: '{}',
    }).then((r) => r.json());
    await control('POST', '/__test/qr/approve', { sessionId: start.data.sessionId, phone });
    const status = await fetch(
      `${origin}/api/v3/auth/desktop-login/status?sessionId=${start.data.sessionId}&pollKey=${start.data.pollKey}`,
    ).then((r) => r.json());
    return /** @type {string} */ (status.data.token);
  };

  /**
   * @param {{ token?: string | null, clock?: boolean }} [options]
   */
  const openPage = async ({ token = null, clock = false } = {}) => {
    const context = await browser.newContext();
    await installStandin(context, {}, { state: { token }, http: { allow: [origin] } });
    const page = await context.newPage();
    page.setDefaultTimeout(20_000);
    if (clock) await page.clock.install();
    /** @type {string[]} */
    const consoleLines = [];
    page.on('console', (m) => consoleLines.push(`${m.type()}: ${m.text()}`));
    await page.goto(`${pages.origin}/`);
    await page.waitForFunction(() => /** @type {any} */ (window).__quenmarStream !== undefined);
    // Also without a token: it hooks the session into the API client.
    await page.evaluate(() => /** @type {any} */ (window).__quenmarStream.useAuthStore.getState().initAuth());
    return {
      context,
      page,
      consoleLines,
      connect: () =>
        page.evaluate(() => {
          const { stream, apiBaseUrl } = /** @type {any} */ (window).__quenmarStream;
          return stream.connectNotificationStream(apiBaseUrl);
        }),
      waitOpen: () =>
        page.waitForFunction(() => /** @type {any} */ (window).__quenmarStream.stream.isNotificationStreamOpen()),
      popups: () =>
        page.evaluate(() =>
          /** @type {any} */ (window).__quenmarStream.usePopupStore
            .getState()
            .items.map((/** @type {any} */ i) => i.title + '|' + i.content),
        ),
      host: () => standinLog(page),
      setWindow: (/** @type {{ minimized?: boolean, focused?: boolean }} */ state) =>
        page.evaluate((s) => Object.assign(/** @type {any} */ (window).__quenmarStandin.state, s), state),
    };
  };

  const close = async () => {
    await browser.close();
    await pages.close();
    proc.kill('SIGTERM');
    await once(proc, 'exit');
    await rm(outDir, { recursive: true, force: true });
  };

  return { origin, control, stationToken, openPage, close };
}
