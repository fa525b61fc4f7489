// The station home through the real host: a logged-in start lands on it, the coverage map loads
// the demo back end's map vendor under the host's own security policy and HTTP allow-list, and
// the map opens full screen. Needs a build configured for the demo map vendor
// (-DQUENMAR_MAP_SCRIPT_ORIGIN=http://127.0.0.1:8787, as the test command does).
import { test } from 'node:test';
import assert from 'node:assert/strict';
import fs from 'node:fs';
import path from 'node:path';
import { hostBinary, until as untilWithin, withDesktop } from './harness.mjs';
import { backendControl, loggedInHost, screenshot } from './bridge.mjs';

const READY = '[data-testid="coverage-map"][data-status="ready"]';
const MAP_ORIGIN = 'http://127.0.0.1:8787';

function builtForDemoMap() {
  const cache = path.join(path.dirname(hostBinary()), 'CMakeCache.txt');
  try {
    return new RegExp(`^QUENMAR_MAP_SCRIPT_ORIGIN:STRING=${MAP_ORIGIN.replace(/\./g, '\\.')}$`, 'm').test(fs.readFileSync(cache, 'utf8'));
  } catch {
    return false;
  }
}

const until = (what, probe, timeout = 30_000) => untilWithin(what, timeout, probe, 100);
const REGION_LABELS = ['运营方', '湖畔二号站', '珞珈三号站', '东湖花园', '湖畔小区', '珞珈山庄'];

withDesktop((desk) => {
  const control = (method, p, body) => backendControl(desk.origin, method, p, body);

  test(
    'a logged-in start shows the station home with the coverage map of the demo vendor, also full screen',
    { timeout: 180_000, skip: builtForDemoMap() ? false : 'the host was not configured with -DQUENMAR_MAP_SCRIPT_ORIGIN=http://127.0.0.1:8787' },
    async () => {
      await control('POST', '/__test/reset');
      const { host, page } = await loggedInHost(desk);
      assert.equal(await page.evaluate(() => location.pathname), '/');

      await page.waitForSelector(READY, { timeout: 60_000 });
      // The final map, drawn once the region's stations and communities arrived.
      await until('the region map at the vendor', async () => {
        const { calls } = await control('GET', '/__test/map');
        const maps = calls.filter((c) => c.type === 'Map').map((m) => m.id);
        return maps.some((id) => {
          const labels = calls.filter((c) => c.type === 'Label' && c.options.map.map === id).map((c) => c.options.content);
          return JSON.stringify(labels) === JSON.stringify(REGION_LABELS);
        });
      });
      await page.waitForFunction(() => document.querySelectorAll('[data-demo-label]').length === 6, { timeout: 15_000 });
      const { calls } = await control('GET', '/__test/map');
      assert.equal(calls.filter((c) => c.type === 'script').length, 1, 'the main script ran once');
      assert.equal(await page.evaluate(() => document.write === Document.prototype.write), true);
      assert.equal(await page.evaluate(() => document.querySelectorAll('#tmap-v2-sdk').length), 1);
      await page.waitForFunction(() => document.body.innerText.includes('¥8,230.50'), { timeout: 15_000 });
      await screenshot(page, 'desktop-station-home');

      await page.evaluate(() => [...document.querySelectorAll('button')].find((b) => b.textContent === '全屏').click());
      await page.waitForFunction((ready) => document.querySelectorAll(ready).length === 2, { timeout: 30_000 }, READY);
      await screenshot(page, 'desktop-station-home-fullscreen');
      await page.keyboard.press('Escape');
      await page.waitForFunction(() => !document.querySelector('[aria-label="覆盖地图全屏"]'), { timeout: 10_000 });

      // The host's policy admits the vendor's scripts, and nothing inline runs. (A meta policy
      // always notes that it cannot carry frame-ancestors.)
      const refused = host.logs.console.filter(
        (line) => /Refused to|Content Security Policy|地图加载失败/.test(line) && !/'frame-ancestors' is ignored/.test(line),
      );
      assert.deepEqual(refused, []);
    },
  );
});
