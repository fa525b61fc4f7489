// @ts-check
// The shipped bundle in Chromium, logged in as one of the demo back end's users:
// the host stand-in routes the bundle's origin to a real demo back end, and the
// tests read its journal, script its faults and keep screenshots of the pages.
import assert from 'node:assert/strict';
import { mkdir } from 'node:fs/promises';
import path from 'node:path';
import { fileURLToPath } from 'node:url';
import { launchChromium, watchPage } from './browser.mjs';
import { serveDist } from './server.mjs';
import { installStandin, standinLog } from './standin.mjs';
import { DIST, requireDist } from './paths.mjs';
import { backendControl, startBackend } from './backend.mjs';

// The origin compiled into the bundle; the stand-in routes it to the test's back end.
const BUILT_ORIGIN = 'http://127.0.0.1:8787';
const STREAM = `${BUILT_ORIGIN}/api/v3/notification-stream`;
const REPO_ROOT = fileURLToPath(new URL('../..', import.meta.url));
const ARTEFACTS = process.env.QUENMAR_TEST_ARTIFACTS ?? path.join(REPO_ROOT, 'build', 'test-artifacts');

export const PHONES = { station: '13800000001', community: '13800000002', region: '13800000003', admin: '13800000004' };

export async function startPagesRig() {
  requireDist();
  const server = await serveDist(DIST);
  const browser = await launchChromium();
  const backend = await startBackend();

  /** @param {string} method @param {string} pathname @param {unknown} [json] */
  const control = (method, pathname, json) => backendControl(backend.origin, method, pathname, json);

  /** A token of the user with this phone, approved the way the phone would. */
  async function tokenFor(/** @type {string} */ phone) {
    const start = await fetch(`${backend.origin}/api/v3/auth/desktop-login/start`, { method: 'POST', headers: { 'Content-Type': 'application/json' }, body: '{}' }).then((r) => r.json());
    await control('POST', '/__test/qr/approve', { sessionId: start.data.sessionId, phone });
    const status = await fetch(`${backend.origin}/api/v3/auth/desktop-login/status?sessionId=${start.data.sessionId}&pollKey=${start.data.pollKey}`).then((r) => r.json());
    return /** @type {string} */ (status.data.token);
  }

  /** The journal's requests, as "METHOD /path" with their bodies. */
  async function journal(/** @type {(entry: any) => boolean} */ keep = () => true) {
    const entries = /** @type {any[]} */ (await control('GET', '/__test/journal'));
    return entries.filter(keep).map((e) => ({ call: `${e.method} ${e.path}`, query: e.query, body: e.body }));
  }

  /** Opens the workbench on `pathname` with a stored login of the user with `phone`. */
  async function openAs(/** @type {string} */ phone, /** @type {string} */ pathname) {
    const token = await tokenFor(phone);
    const context = await browser.newContext({ viewport: { width: 1280, height: 800 } });
    await installStandin(context, {}, { state: { token }, http: { allow: [BUILT_ORIGIN], route: { [BUILT_ORIGIN]: backend.origin } } });
    // The stream has its own tests; a 204 tells the event source not to reconnect.
    await context.route(`${STREAM}**`, (route) => route.fulfill({ status: 204 }));
    const page = await context.newPage();
    page.setDefaultTimeout(20_000);
    const problems = await watchPage(page);
    const response = await page.goto(`${server.origin}${pathname}`, { waitUntil: 'load' });
    assert.equal(response?.status(), 200);
    await page.getByTestId('main-layout').waitFor();
    return { context, page, problems, token };
  }

  /** Navigates inside the page, as a menu link does. */
  async function go(/** @type {import('playwright-core').Page} */ page, /** @type {string} */ pathname) {
    await page.evaluate((to) => {
      history.pushState(null, '', to);
      dispatchEvent(new PopStateEvent('popstate'));
    }, pathname);
  }

  async function screenshot(/** @type {import('playwright-core').Page} */ page, /** @type {string} */ name) {
    await mkdir(ARTEFACTS, { recursive: true });
    await page.screenshot({ path: path.join(ARTEFACTS, `${name}.png`), fullPage: true });
  }

  /** A message bar's text appears. */
  const toast = (/** @type {import('playwright-core').Page} */ page, /** @type {string} */ text) =>
    page.locator('.ant-message').getByText(text, { exact: true }).waitFor();

  /** No unexpected host command and no page problem so far. */
  async function clean(/** @type {import('playwright-core').Page} */ page, /** @type {() => Promise<string[]>} */ problems) {
    const log = await standinLog(page);
    assert.deepEqual(log.unexpected, [], `unexpected host commands: ${log.unexpected.join(', ')}`);
    assert.deepEqual(await problems(), []);
  }

  async function close() {
    await browser.close();
    await server.close();
    backend.proc.kill();
  }

  return { backend, control, tokenFor, journal, openAs, go, screenshot, toast, clean, close };
}
