// @ts-check
import { after, before, test } from 'node:test';
import assert from 'node:assert/strict';
import { launchChromium, watchPage } from './browser.mjs';
import { serveDist } from './server.mjs';
import { installStandin, standinLog } from './standin.mjs';
import { DIST, requireDist } from './paths.mjs';

/** @type {Awaited<ReturnType<typeof serveDist>>} */
let server;
/** @type {import('playwright-core').Browser} */
let browser;

before(async () => {
  requireDist();
  server = await serveDist(DIST);
  browser = await launchChromium();
}, { timeout: 60_000 });

after(async () => {
  await browser?.close();
  await server?.close();
}, { timeout: 30_000 });

test('the page renders and shows the version the host answers', { timeout: 60_000 }, async () => {
  const context = await browser.newContext();
  try {
    await installStandin(context, { get_app_version: { value: '6.1.68' } });
    const page = await context.newPage();
    page.setDefaultTimeout(15_000);
    const problems = await watchPage(page);

    const response = await page.goto(`${server.origin}/`, { waitUntil: 'load' });
    assert.equal(response?.status(), 200);
    assert.equal(await page.title(), 'Quenmar');

    const version = page.getByTestId('app-version');
    await version.waitFor();
    assert.equal(await version.textContent(), '6.1.68');
    assert.equal(await page.getByText('Quenmar', { exact: true }).count(), 1);

    const log = await standinLog(page);
    assert.deepEqual(log.unexpected, [], `unexpected host commands: ${log.unexpected.join(', ')}`);
    assert.deepEqual(log.calls.map((c) => c.cmd), ['get_app_version']);
    assert.deepEqual(await problems(), []);
  } finally {
    await context.close();
  }
});
