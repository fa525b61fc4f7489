// @ts-check
// The shipped bundle in Chromium, logged in as one of the demo back end's users:
// the host stand-in routes the bundle's origin to a real demo back end, and the
// tests read its journal, script its faults and keep screenshots of the pages.
import assert from 'node:assert/strict';
import { mkdir, writeFile } from 'node:fs/promises';
import path from 'node:path';
import { fileURLToPath } from 'node:url';
import { forward, launchChromium, watchPage } from './browser.mjs';
import { serveDist } from './server.mjs';
import { installStandin, standinLog } from './standin.mjs';
import { DIST, requireDist } from './paths.mjs';
import { backendControl, startBackend } from './backend.mjs';
import { routeMapVendor } from './mapvendor.mjs';

// The origin compiled into the bundle; the stand-in routes it to the test's back end.
const BUILT_ORIGIN = 'http://127.0.0.1:8787';
const STREAM = `${BUILT_ORIGIN}/api/v3/notification-stream`;
const REPO_ROOT = fileURLToPath(new URL('../..', import.meta.url));
const ARTEFACTS = process.env.QUENMAR_TEST_ARTIFACTS ?? path.join(REPO_ROOT, 'build', 'test-artifacts');

/** The program's window: its inner size. */
export const WINDOW = { width: 1280, height: 800 };

export const PHONES = { station: '13800000001', community: '13800000002', region: '13800000003', admin: '13800000004' };

/**
 * @typedef {object} OpenOptions
 * @property {import('playwright-core').BrowserContextOptions} [context] the window's own settings (size, downloads)
 * @property {Record<string, import('./standin.mjs').Answer>} [answers] fixed answers of the host stand-in
 * @property {Partial<import('./standin.mjs').HostState>} [state] the stand-in's state beside the token
 * @property {boolean} [mapVendor] the station home's map vendor, served by the back end
 * @property {boolean} [layout] waits for the workbench's layout (default); off for a page without a login
 */

/** A JSON body as a value; null without a body, undefined for another kind. */
function parsed(/** @type {string | null} */ body) {
  if (body === null) return null;
  try {
    return JSON.parse(body);
  } catch {
    return undefined;
  }
}

export async function startPagesRig() {
  requireDist();
  const server = await serveDist(DIST);
  const browser = await launchChromium();
  const backend = await startBackend();

  /** @param {string} method @param {string} pathname @param {unknown} [json] */
  const control = (method, pathname, json) => backendControl(backend.origin, method, pathname, json);

  /** A token of the user with this phone, approved the way the phone would. */
  async function tokenFor(/** @type {string} */ phone) {
    const start = await fetch(`${backend.origin}/api/v3/auth/desktop-login/start`, {
      method: 'POST',
      headers: { 'Content-Type': 'application/json' },
      body: '{}',
    }).then((r) => r.json());
    await control('POST', '/__test/qr/approve', { sessionId: start.data.sessionId, phone });
    const status = await fetch(
      `${backend.origin}/api/v3/auth/desktop-login/status?sessionId=${start.data.sessionId}&pollKey=${start.data.pollKey}`,
    ).then((r) => r.json());
    return /** @type {string} */ (status.data.token);
  }

  /** The journal's requests, as "METHOD /path" with their bodies. */
  async function journal(/** @type {(entry: any) => boolean} */ keep = () => true) {
    const entries = /** @type {any[]} */ (await control('GET', '/__test/journal'));
    return entries.filter(keep).map((e) => ({ call: `${e.method} ${e.path}`, query: e.query, body: e.body }));
  }

  /**
   * The journal's whole entries for one method and path, a JSON body also as `json`.
   * @param {string} method @param {string} pathname
   * @returns {Promise<any[]>}
   */
  async function journaled(method, pathname) {
    const entries = /** @type {any[]} */ (await control('GET', '/__test/journal'));
    return entries
      .filter((e) => e.method === method && e.path === pathname)
      .map((e) => ({ ...e, json: parsed(e.body) }));
  }

  /**
   * Opens the workbench on `pathname` with `token` stored at the host (null: no login).
   * @param {string | null} token @param {string} pathname @param {OpenOptions} [options]
   */
  async function open(token, pathname, options = {}) {
    const context = await browser.newContext({ viewport: WINDOW, ...options.context });
    await installStandin(context, options.answers ?? {}, {
      state: { token, ...options.state },
      http: { allow: [BUILT_ORIGIN], route: { [BUILT_ORIGIN]: backend.origin } },
    });
    // The stream has its own tests; a 204 tells the event source not to reconnect.
    await context.route(`${STREAM}**`, (route) => route.fulfill({ status: 204 }));
    // Images are the web view's own loads from the built origin: they go to the test's back end.
    await context.route(`${BUILT_ORIGIN}/uploads/**`, async (route) => {
      const url = new URL(route.request().url());
      await forward(route, backend.origin + url.pathname);
    });
    if (options.mapVendor) await routeMapVendor(context, backend.origin);
    // A test closes its page when it is done, maybe while an image or the map's script is still on
    // its way; the routes go first, and what they were still doing ends without an answer.
    const closeContext = context.close.bind(context);
    context.close = async (closing) => {
      await context.unrouteAll({ behavior: 'ignoreErrors' });
      return closeContext(closing);
    };
    const page = await context.newPage();
    page.setDefaultTimeout(30_000);
    const problems = await watchPage(page);
    const response = await page.goto(`${server.origin}${pathname}`, { waitUntil: 'load' });
    assert.equal(response?.status(), 200);
    if (options.layout ?? true) await page.getByTestId('main-layout').waitFor();
    return { context, page, problems, token };
  }

  /**
   * Opens the workbench on `pathname` with a stored login of the user with `phone`.
   * @param {string} phone @param {string} pathname @param {OpenOptions} [options]
   */
  async function openAs(phone, pathname, options) {
    return open(await tokenFor(phone), pathname, options);
  }

  /** Navigates inside the page, as a menu link does. */
  async function go(/** @type {import('playwright-core').Page} */ page, /** @type {string} */ pathname) {
    await page.evaluate((to) => {
      history.pushState(null, '', to);
      dispatchEvent(new PopStateEvent('popstate'));
    }, pathname);
  }

  /**
   * The page as its user sees it in the 1280 x 800 window, once its data has arrived: no spinner or
   * skeleton left, movements run to their end (charts included) and toasts of earlier steps left out. `height` makes
   * the window that tall for the shot, for a page taller than the window.
   * @param {import('playwright-core').Page} page @param {string} name @param {{ height?: number }} [options]
   */
  async function screenshot(page, name, { height } = {}) {
    await mkdir(ARTEFACTS, { recursive: true });
    const file = path.join(ARTEFACTS, `${name}.png`);
    const size = page.viewportSize();
    assert.deepEqual(size, WINDOW, `the screenshot ${name} is of a window of the program's own size`);
    await page.waitForFunction(
      () => document.querySelector('.ant-spin-spinning, .ant-skeleton-active, [data-status="loading"]') === null,
    );
    // Two pictures in a row alike: a canvas chart may still be drawing.
    const still = async () => {
      const shot = {
        animations: /** @type {const} */ ('disabled'),
        style: '.ant-message { display: none !important; }',
      };
      let last = await page.screenshot(shot);
      for (let i = 1; i < 20; i++) {
        const next = await page.screenshot(shot);
        if (next.equals(last)) break;
        last = next;
      }
      await writeFile(file, last);
    };
    if (height === undefined) {
      await still();
      return;
    }
    await page.setViewportSize({ width: WINDOW.width, height });
    await still();
    await page.setViewportSize(WINDOW);
  }

  /** A message bar's text appears, in one bar only. */
  const toast = (/** @type {import('playwright-core').Page} */ page, /** @type {string} */ text) =>
    page.locator('.ant-message').getByText(text, { exact: true }).waitFor();

  /** A message bar's text appears; a bar with the same text from before may still be fading out. */
  const newestToast = (/** @type {import('playwright-core').Page} */ page, /** @type {string} */ text) =>
    page.locator('.ant-message').getByText(text, { exact: true }).last().waitFor();

  /** No unexpected host command and no page problem so far. */
  async function clean(
    /** @type {import('playwright-core').Page} */ page,
    /** @type {() => Promise<string[]>} */ problems,
  ) {
    const log = await standinLog(page);
    assert.deepEqual(log.unexpected, [], `unexpected host commands: ${log.unexpected.join(', ')}`);
    assert.deepEqual(await problems(), []);
  }

  async function close() {
    for (const context of browser.contexts()) await context.unrouteAll({ behavior: 'ignoreErrors' });
    await browser.close();
    await server.close();
    backend.proc.kill();
  }

  return {
    backend,
    server,
    control,
    tokenFor,
    journal,
    journaled,
    open,
    openAs,
    go,
    screenshot,
    toast,
    newestToast,
    clean,
    close,
  };
}
